// The simulation step: its three interchangeable implementations and the wind.
#pragma once

#include <cstdint>

// Which implementation of the step runs; values other than these run no step.
enum PhysicsKind : int32_t { Reference = 0, ThreeDNow = 1, Sse = 2 };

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

// Runs the step physicsKind names on the strand store with windStep = wind × 0.005, then moves
// the wind (two rand() draws), also when no step ran.
void SimulateStep(int32_t physicsKind, float &wind, float headRadius);

// One step of the wind's random walk: a parity draw, then a magnitude draw.
void UpdateWind(float &wind);
