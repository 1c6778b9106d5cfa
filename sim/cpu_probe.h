// Which optional instruction sets the processor offers.
#pragma once

#include <cstdint>

enum CpuFeatureBits : uint32_t {
  HasCpuid = 0x001,
  HasTsc = 0x002,
  HasFpu = 0x004,
  HasCmov = 0x008,
  HasMmx = 0x010,
  Has3DNow = 0x020,
  HasSse = 0x040,
  HasMmxExt = 0x080,
  Has3DNowExt = 0x100,
};

// Questions the processor afresh on every call.
uint32_t ProbeCpuFeatures();
