// One simulation step on the strand store, by kind, followed by the wind's random walk.
#include <cstdlib>

#include "sim/step.h"
#include "sim/strand_store.h"

namespace {
constexpr float WindStepScale = 0.005f;
constexpr float WindDeltaSlope = 0.02f;
constexpr float WindDeltaOffset = 0.5f;
constexpr float WindDeltaNumerator = 1.0f;
constexpr float WindDamping = 0.1f;
}  // namespace

void UpdateWind(float &wind) {
  const bool up = (std::rand() & 1) != 0;
  const int m = std::rand() % 1000;
  const double delta =
      double(WindDeltaNumerator) / (m * double(WindDeltaSlope) + double(WindDeltaOffset));
  wind = float(up ? wind + delta : wind - delta);
  wind = float(wind - double(wind) * double(WindDamping));
}

void SimulateStep(int32_t physicsKind, float &wind, float headRadius) {
  const float windStep = wind * WindStepScale;
  StepFunction step = nullptr;
  switch (physicsKind) {
    case Reference: step = StepReference; break;
    case ThreeDNow: step = StepThreeDNow; break;
    case Sse: step = StepSse; break;
    default: break;
  }
  if (step)
    step(rootX, rootY, rootZ, posX, posY, posZ, prevX, prevY, prevZ, velX, velY, velZ, shadeX,
         shadeY, shadeZ, windStep, headRadius);
  UpdateWind(wind);
}
