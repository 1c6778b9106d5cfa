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

// A processor for tests to play instead of the real one.
//
// The probe asks it exactly what it would ask the real processor: first whether the ID flag
// (bit 21 of the flags register) can be flipped, then CPUID leaves 0, 1, 0x80000000 and
// 0x80000001 as far as the answers let it go. Each leaf answers with the row of `leaves` whose
// `leaf` matches; a leaf that has no row answers all zeros. For example a processor with SSE
// and no 3DNow!:
//
//   const CpuidLeaf leaves[] = {{0x0, 1, 0, 0, 0},            // highest standard leaf 1
//                               {0x1, 0, 0, 0, 1u << 25},      // EDX: SSE
//                               {0x80000000, 0x80000001, 0, 0, 0}};
//   const PlayedProcessor sseOnly = {true, leaves, 3};
//   PlayProcessor(&sseOnly);   // ProbeCpuFeatures() now returns 0x0C1
//   ...
//   PlayProcessor(nullptr);    // back to the real processor
struct CpuidLeaf {
  uint32_t leaf;  // EAX on entry
  uint32_t eax, ebx, ecx, edx;
};
struct PlayedProcessor {
  bool idFlagChanges;  // false plays a processor without the CPUID instruction
  const CpuidLeaf *leaves;
  int leafCount;
};

// Makes every later ProbeCpuFeatures() question `processor` (not copied: it must stay alive
// while it is played); nullptr returns to the real processor. Only tests call this.
void PlayProcessor(const PlayedProcessor *processor);
