// One simulation step on the strand store, by kind, followed by the wind's random walk.
#include <cstdlib>

#include "sim/step.h"
#include "sim/step_workers.h"
#include "sim/strand_store.h"

namespace {
constexpr float WindStepScale = 0.005f;
constexpr float WindDeltaSlope = 0.02f;
constexpr float WindDeltaOffset = 0.5f;
constexpr float WindDeltaNumerator = 1.0f;
constexpr float WindDamping = 0.1f;
}  // namespace

void UpdateWind(float &wind) {
  // Two separate statements fix the draw order, parity before magnitude; swapping them would
  // change the walk for a given seed.
  const bool up = (std::rand() & 1) != 0;
  const int m = std::rand() % 1000;
  // m runs from 0 to 999, so delta falls from 2 (1 / 0.5) to about 0.049 (1 / 20.48): large gusts
  // are rare.
  const double delta =
      double(WindDeltaNumerator) / (m * double(WindDeltaSlope) + double(WindDeltaOffset));
  wind = float(up ? wind + delta : wind - delta);
  // Takes a tenth off, pulling the wind back towards zero: from 0, an upward delta of 2 ends at
  // 1.8.
  wind = float(wind - double(wind) * double(WindDamping));
}

float WindStepOf(float wind) { return wind * WindStepScale; }

StepArguments StoreStepArguments(float windStep, float headRadius) {
  // The macro picks up the store arrays and both parameters by name, so these parameters must keep
  // their names.
  return KELVANE_STEP_ARGUMENTS;
}

StepKernels StepKernelsOf(int32_t physicsKind) {
  const StepKind *k = FindStepKind(physicsKind);
  return k ? StepKernels{k->step, k->rings} : StepKernels{nullptr, nullptr};
}

RingStepFunction RingStepOf(int32_t physicsKind) { return StepKernelsOf(physicsKind).rings; }

void SimulateStep(int32_t physicsKind, float &wind, float headRadius) {
  SimulateStep(physicsKind, wind, headRadius, nullptr);
}

void SimulateStep(int32_t physicsKind, float &wind, float headRadius, StepWorkers *workers) {
  // Taken before UpdateWind, so this step feels the wind the previous call left.
  const float windStep = WindStepOf(wind);
  if (workers && workers->Threads() > 1) {
    if (const RingStepFunction step = RingStepOf(physicsKind))
      workers->Run(step, StoreStepArguments(windStep, headRadius));
  } else {
    if (const StepFunction step = StepKernelsOf(physicsKind).step)
      step(rootX, rootY, rootZ, posX, posY, posZ, prevX, prevY, prevZ, velX, velY, velZ, shadeX,
           shadeY, shadeZ, windStep, headRadius);
  }
  UpdateWind(wind);
}
