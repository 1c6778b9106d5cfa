// Placeholder until the 3DNow! step lands: runs nothing.
#include "sim/step.h"
void StepThreeDNow(KELVANE_STEP_PARAMETERS) {
  (void)rootX, (void)rootY, (void)rootZ, (void)posX, (void)posY, (void)posZ, (void)prevX,
      (void)prevY, (void)prevZ, (void)velX, (void)velY, (void)velZ, (void)shadeX, (void)shadeY,
      (void)shadeZ, (void)windStep, (void)headRadius;
}
