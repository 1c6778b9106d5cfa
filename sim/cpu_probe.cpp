// The processor feature probe: the ID-flag test, then CPUID leaves 0, 1, 7, 0x80000000,
// 0x80000001, and XCR0 where the system has enabled XGETBV.
#include "sim/cpu_probe.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#include <x86intrin.h>
#define KELVANE_HAS_CPUID 1
#endif

namespace {

constexpr uint32_t IdFlag = 0x200000;  // bit 21 of the flags register
constexpr uint32_t ExtendedBase = 0x80000000;
constexpr uint32_t ExtendedFeatures = 0x80000001;
constexpr uint32_t StructuredFeatures = 7;
// XCR0: the system saves and restores the SSE registers (bit 1) and the upper halves of the
// AVX registers (bit 2).
constexpr uint64_t SseAndYmmState = 0x6;
constexpr uint32_t BrandFirst = 0x80000002, BrandLast = 0x80000004;

const PlayedProcessor *played = nullptr;

struct Registers {
  uint32_t eax, ebx, ecx, edx;
};

bool IdFlagChanges() {
  if (played) return played->idFlagChanges;
#if KELVANE_HAS_CPUID
    // The compiler's flag builtins keep the stack in order (no push into a red zone).
#if defined(__x86_64__)
  const unsigned long long before = __readeflags();
  __writeeflags(before ^ IdFlag);
  const unsigned long long after = __readeflags();
#else
  const unsigned int before = __readeflags();
  __writeeflags(before ^ IdFlag);
  const unsigned int after = __readeflags();
#endif
  __writeeflags(before);
  return after != before;
#else
  return false;
#endif
}

// Sub-leaf 0 for every leaf the probe asks: leaf 7 has several, the others ignore ECX.
Registers Cpuid(uint32_t leaf, uint32_t subleaf = 0) {
  Registers r = {0, 0, 0, 0};
  if (played) {
    for (int i = 0; i < played->leafCount; ++i) {
      const CpuidLeaf &row = played->leaves[i];
      if (row.leaf == leaf && row.subleaf == subleaf) return {row.eax, row.ebx, row.ecx, row.edx};
    }
    return r;
  }
#if KELVANE_HAS_CPUID
  __cpuid_count(leaf, subleaf, r.eax, r.ebx, r.ecx, r.edx);
#endif
  return r;
}

// Only called where leaf 1 reports OSXSAVE; elsewhere the instruction faults.
uint64_t ExtendedControlRegister0() {
  if (played) {
    // A played processor faults where the real one would, and says so, so that a test of a
    // probe that asks too early fails on every processor, not only on one without OSXSAVE.
    if (!((Cpuid(1).ecx >> 27) & 1)) {
      std::fputs("played processor: XGETBV asked while leaf 1 reports no OSXSAVE\n", stderr);
      std::abort();
    }
    return played->xcr0;
  }
#if KELVANE_HAS_CPUID
  uint32_t low, high;
  asm volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
  return (uint64_t(high) << 32) | low;
#else
  return 0;
#endif
}

bool Bit(uint32_t value, int bit) { return (value >> bit) & 1; }

}  // namespace

void PlayProcessor(const PlayedProcessor *processor) { played = processor; }

uint32_t ProbeCpuFeatures() {
  if (!IdFlagChanges()) return 0;
  uint32_t bits = HasCpuid;
  const uint32_t highestStandard = Cpuid(0).eax;
  if (highestStandard < 1) return bits;
  const Registers leaf1 = Cpuid(1);
  const uint32_t standard = leaf1.edx;
  if (Bit(standard, 0)) bits |= HasFpu;
  if (Bit(standard, 4)) bits |= HasTsc;
  if (Bit(standard, 15)) bits |= HasCmov;
  if (Bit(standard, 23)) bits |= HasMmx;
  if (Bit(standard, 25)) bits |= HasSse;
  if (Bit(standard, 25)) bits |= HasMmxExt;  // SSE's integer instructions include them
  // The wide registers: asked before the extended leaves, whose absence ends the probe early.
  if (Bit(leaf1.ecx, 12)) bits |= HasFma;
  if (Bit(leaf1.ecx, 27) && (ExtendedControlRegister0() & SseAndYmmState) == SseAndYmmState)
    bits |= HasOsYmmState;
  if (highestStandard >= StructuredFeatures && Bit(Cpuid(StructuredFeatures).ebx, 5))
    bits |= HasAvx2;
  if (Cpuid(ExtendedBase).eax < ExtendedFeatures) return bits;
  const uint32_t extended = Cpuid(ExtendedFeatures).edx;
  if (Bit(extended, 22)) bits |= HasMmxExt;
  if (Bit(extended, 30)) bits |= Has3DNowExt;
  if (Bit(extended, 31)) bits |= Has3DNow;
  return bits;
}

CpuIdentity ReadCpuIdentity() {
  CpuIdentity identity = {};
  if (!IdFlagChanges()) return identity;
  const Registers vendor = Cpuid(0);
  // The vendor's name reads EBX, EDX, ECX.
  std::memcpy(identity.vendor + 0, &vendor.ebx, 4);
  std::memcpy(identity.vendor + 4, &vendor.edx, 4);
  std::memcpy(identity.vendor + 8, &vendor.ecx, 4);
  if (Cpuid(ExtendedBase).eax < BrandLast) return identity;
  char brand[48];
  for (uint32_t leaf = BrandFirst; leaf <= BrandLast; ++leaf) {
    const Registers r = Cpuid(leaf);
    std::memcpy(brand + 16 * (leaf - BrandFirst), &r, 16);
  }
  // Some processors pad the name in front; the string may fill all 48 bytes without a NUL.
  size_t start = 0;
  while (start < sizeof brand && brand[start] == ' ') ++start;
  size_t end = start;
  while (end < sizeof brand && brand[end] != '\0') ++end;
  std::memcpy(identity.brand, brand + start, end - start);
  return identity;
}
