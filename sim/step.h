// The simulation step: its interchangeable implementations and the wind.
#pragma once

#include <cstdint>

#include "sim/cpu_probe.h"

class StepWorkers;

// Which implementation of the step runs; values other than these run no step. Avx2 is a choice
// beside the dialog's three and is not 3, which stays a kind that runs no step.
enum PhysicsKind : int32_t { Reference = 0, ThreeDNow = 1, Sse = 2, Avx2 = 4 };

// Rest length of a segment.
constexpr float RestLength = 0.25f;  // 0x3E800000
// Share of a segment's length error that each of its two points takes.
constexpr float HalfShare = 0.5f;  // 0x3F000000

// Every step takes the fifteen store arrays in store order, then windStep and the head radius.
#define KELVANE_STEP_PARAMETERS                                                              \
  const float *rootX, const float *rootY, const float *rootZ, float *posX, float *posY,      \
      float *posZ, float *prevX, float *prevY, float *prevZ, float *velX, float *velY,       \
      float *velZ, const float *shadeX, const float *shadeY, const float *shadeZ,            \
      float windStep, float headRadius

using StepFunction = void (*)(KELVANE_STEP_PARAMETERS);

// The portable step: double intermediates where a formula combines operations.
void StepReference(KELVANE_STEP_PARAMETERS);
// Four strands per instruction; every array must start on a 16-byte boundary.
void StepSse(KELVANE_STEP_PARAMETERS);
// Two strands per instruction; only on a processor with 3DNow!.
void StepThreeDNow(KELVANE_STEP_PARAMETERS);
// Eight strands per instruction with fused multiply-adds; only where AVX2 and FMA can run
// (CanRunAvx2Step of the probe's bits).
void StepAvx2(KELVANE_STEP_PARAMETERS);

// A step's fifteen arrays, windStep and head radius in one, as the ring steps take them.
struct StepArguments {
  const float *rootX, *rootY, *rootZ;
  float *posX, *posY, *posZ, *prevX, *prevY, *prevZ, *velX, *velY, *velZ;
  const float *shadeX, *shadeY, *shadeZ;
  float windStep, headRadius;
};
// The parameters of KELVANE_STEP_PARAMETERS as one StepArguments.
#define KELVANE_STEP_ARGUMENTS                                                                 \
  StepArguments {                                                                              \
    rootX, rootY, rootZ, posX, posY, posZ, prevX, prevY, prevZ, velX, velY, velZ, shadeX,      \
        shadeY, shadeZ, windStep, headRadius                                                   \
  }
// The strand store's arrays with windStep and headRadius.
StepArguments StoreStepArguments(float windStep, float headRadius);

// Each step over the rings [firstRing, endRing) only, given the whole arrays. Rings do not
// interact within a step, so running a ring range in parts, in any order or at the same time,
// leaves the same store, bit for bit, as the whole step.
using RingStepFunction = void (*)(const StepArguments &arguments, int firstRing, int endRing);
void StepReferenceRings(const StepArguments &arguments, int firstRing, int endRing);
void StepSseRings(const StepArguments &arguments, int firstRing, int endRing);
void StepThreeDNowRings(const StepArguments &arguments, int firstRing, int endRing);
void StepAvx2Rings(const StepArguments &arguments, int firstRing, int endRing);

// The step of a kind, whole and by rings; {nullptr, nullptr} for a kind that runs no step.
struct StepKernels {
  StepFunction step;
  RingStepFunction rings;
};

// One row per kind that runs a step: its functions, what it needs of the processor and its
// names. The run, the command line, the validation, the benchmark and the tests all read it, so
// a new step is one row.
struct StepKind {
  int32_t kind;  // PhysicsKind
  StepFunction step;
  RingStepFunction rings;
  uint32_t needs;        // the CpuFeatureBits it runs on, all of them; 0 for the portable step
  const char *function;  // "StepSse": the step's name in the benchmark and the tests
  const char *word;      // "sse": the step on the command line and in the result file
  const char *title;     // "SSE": the step in a sentence
  const char *lacking;   // what a processor without `needs` lacks, in a sentence
};
inline constexpr StepKind StepTable[] = {
    {Reference, StepReference, StepReferenceRings, 0, "StepReference", "c", "portable", ""},
    {ThreeDNow, StepThreeDNow, StepThreeDNowRings, Has3DNow, "StepThreeDNow", "3dnow", "3DNow!",
     "3DNow!"},
    {Sse, StepSse, StepSseRings, HasSse, "StepSse", "sse", "SSE", "SSE"},
    {Avx2, StepAvx2, StepAvx2Rings, Avx2StepNeeds, "StepAvx2", "avx2", "AVX2",
     "AVX2 and FMA (with the system saving their registers)"},
};

// The row of a kind; nullptr for a kind that runs no step.
constexpr const StepKind *FindStepKind(int32_t physicsKind) {
  for (const StepKind &k : StepTable)
    if (k.kind == physicsKind) return &k;
  return nullptr;
}
// Whether a processor with `features` runs the kind's step.
constexpr bool CanRunStep(const StepKind &k, uint32_t features) {
  return (features & k.needs) == k.needs;
}

StepKernels StepKernelsOf(int32_t physicsKind);
// The ring-range entry of a kind; nullptr for a kind that runs no step.
RingStepFunction RingStepOf(int32_t physicsKind);

// Runs the step physicsKind names on the strand store with windStep = wind × 0.005, then moves
// the wind (two rand() draws), also when no step ran.
void SimulateStep(int32_t physicsKind, float &wind, float headRadius);
// The same with the step split by rings over the threads of `workers` (nullptr: this thread).
void SimulateStep(int32_t physicsKind, float &wind, float headRadius, StepWorkers *workers);

// One step of the wind's random walk: a parity draw, then a magnitude draw.
void UpdateWind(float &wind);
// The displacement a step gets from the wind before its update: wind × 0.005.
float WindStepOf(float wind);
