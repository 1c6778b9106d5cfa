// Placeholder until the probe lands: reports only the portable step.
#include "sim/cpu_probe.h"
uint32_t ProbeCpuFeatures() { return 0; }
