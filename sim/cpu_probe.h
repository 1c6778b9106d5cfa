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
  // Beside the bits above, for the steps of today's processors:
  HasAvx2 = 0x200,        // leaf 7 (sub-leaf 0) reports EBX bit 5
  HasFma = 0x400,         // leaf 1 reports ECX bit 12
  HasOsYmmState = 0x800,  // leaf 1 reports ECX bit 27 (OSXSAVE) and XCR0 has bits 1 and 2
                          // (the system saves the SSE and the upper AVX registers)
};

// Questions the processor afresh on every call.
uint32_t ProbeCpuFeatures();

// What the AVX2 step needs: the processor has AVX2 and FMA and the system saves the wide
// registers.
constexpr uint32_t Avx2StepNeeds = HasAvx2 | HasFma | HasOsYmmState;
// Whether the AVX2 step can run.
constexpr bool CanRunAvx2Step(uint32_t bits) { return (bits & Avx2StepNeeds) == Avx2StepNeeds; }

// Who made the processor and what it calls itself, for the record of a run.
struct CpuIdentity {
  char vendor[13];  // leaf 0's twelve characters ("GenuineIntel"), empty without CPUID
  char brand[49];   // leaves 0x80000002..4 without leading blanks, empty where they are missing
};
CpuIdentity ReadCpuIdentity();

// A processor for tests to play instead of the real one.
//
// The probe asks it exactly what it would ask the real processor: first whether the ID flag
// (bit 21 of the flags register) can be flipped, then CPUID leaves 0, 1, 7, 0x80000000 and
// 0x80000001 as far as the answers let it go, and XGETBV for XCR0 where leaf 1 reports OSXSAVE.
// Asked XGETBV where its leaf 1 reports no OSXSAVE, it ends the program with a message, as the
// real processor would end it with a fault.
// Each leaf answers with the row of `leaves` whose `leaf` and `subleaf` (ECX on entry, 0 for
// every leaf the probe asks) match; a leaf that has no row answers all zeros. For example a
// processor with SSE and no 3DNow!:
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
  uint32_t subleaf = 0;  // ECX on entry
};
struct PlayedProcessor {
  bool idFlagChanges;  // false plays a processor without the CPUID instruction
  const CpuidLeaf *leaves;
  int leafCount;
  uint64_t xcr0 = 0;  // what XGETBV answers for XCR0
};

// Makes every later ProbeCpuFeatures() question `processor` (not copied: it must stay alive
// while it is played); nullptr returns to the real processor. Only tests call this.
void PlayProcessor(const PlayedProcessor *processor);
