// Whether a run's simulation computed the right thing: the state after an early step against a
// known answer, the whole run replayed from its initial state, and a step whose bits depend on
// the processor against the portable step.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sim/step.h"
#include "sim/strand_store.h"

// The known answers pin the state after this many steps from the initial state: past the first
// step (no wind, no velocity), far enough for the wind's walk and the velocities to count.
constexpr int KnownAnswerSteps = 16;

// A step whose processor rounds it by its own estimates (AVX2's and 3DNow!'s reciprocal square
// roots differ between makers) is compared with the portable step after this many steps from the
// initial state: the second step is the first with wind and velocities. The two differ in their
// last bits after one step, and the strands, folding from their straight start, carry that from
// the roots to the tips and from step to step: later steps drift apart by whole units.
constexpr int PortableStepSteps = 2;
// Point p (0 at the root) of such a step lies within PortableStepTolerance × growth^p of the
// portable step's in every coordinate: 0.02 at the tips, 1.5e-5 near the roots, where a missing
// wind (0.0002 and more) or gravity (0.0005 a point) shows.
constexpr double PortableStepTolerance = 1e-5;
constexpr double PortableStepToleranceGrowth = 1.5;
double PortableStepToleranceAt(int point);

// FNV-1a (64 bits) over the bits of the roots, positions, previous positions and velocities in
// store order, 32 bits at a time, then over the wind's bits.
uint64_t StateHash(const StrandStore &store, float wind);

// The family of the C library's rand() by its first values after srand(1): "msvcrt" (also
// the universal C run-time's), "glibc", or nullptr for another. Reseeds the generator.
const char *RandFamily();

// The state after KnownAnswerSteps steps of a kind from the initial state, with the wind's walk
// of a rand() family, where the step's and the wind's intermediates are computed as one of the
// `arithmetic` names says (ArithmeticName).
struct KnownAnswer {
  int32_t physicsKind;
  const char *rand;
  const char *arithmetic;  // names separated by spaces
  uint64_t hash;
};
extern const KnownAnswer KnownAnswers[];
extern const int KnownAnswerCount;
// nullptr when there is none.
const KnownAnswer *FindKnownAnswer(int32_t physicsKind, const char *rand, const char *arithmetic);

// The step's bits are fixed by its operations alone (each exactly rounded), whatever processor
// runs it.
bool HasProcessorIndependentBits(int32_t physicsKind);

enum class Verdict { NotChecked, Valid, Invalid };
const char *VerdictName(Verdict verdict);  // "not checked", "valid", "invalid"

// Where two stores differ.
struct StateDifference {
  int64_t differing = 0;  // elements whose bits differ
  double largest = 0;     // the largest absolute difference (infinite where one side is not finite)
  std::string first;      // the first differing element and both values; empty when none
  bool windDiffers = false;
};
// Over the roots, positions, previous positions and velocities, and the winds.
StateDifference CompareStates(const StrandStore &got, float gotWind, const StrandStore &want,
                              float wantWind);

struct ValidationCheck {
  const char *name;  // "knownAnswer", "replay" or "portableStep"
  Verdict verdict;
  std::string compared;  // what was compared with what
  std::string detail;    // what differed, or why it was not checked; empty otherwise
  // knownAnswer: the hashes, as 16 hexadecimal digits.
  std::string expected, got;
  // replay and portableStep.
  int64_t steps = 0;
  int64_t differing = 0;
  double largestDifference = 0;
  double tolerance = 0;  // portableStep
};

struct RunValidation {
  Verdict verdict = Verdict::NotChecked;  // invalid if one check is; valid if one is and none fails
  std::vector<ValidationCheck> checks;
  std::string reason;  // why nothing was checked
  double seconds = 0;  // how long the checks took; the caller fills it in
};

// A run as it ended, and what it started from.
struct RunToCheck {
  int32_t physicsKind;
  const StrandStore *initial;  // the store as the first step found it (the wind was 0)
  const StrandStore *final;    // the store after the last step
  float finalWind;
  int64_t steps;
  float headRadius;
  int replayThreads;  // threads the replay spreads its rings over; each ring stays on one
};

// Runs the checks. Reseeds rand() and replays its draws from the start: only for after a run.
RunValidation ValidateRun(const RunToCheck &run);
// The same with the kernels given, not the kind's own (the kind still names the known answer).
RunValidation ValidateRun(const RunToCheck &run, const StepKernels &kernels);

// The name of a kind for the texts: "portable", "SSE", "3DNow!", "AVX2".
const char *StepKindName(int32_t physicsKind);
