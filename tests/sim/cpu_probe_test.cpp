// The processor probe against played processors, and against the processor it runs on.
#include "sim/cpu_probe.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Leaf 1, EDX.
constexpr uint32_t Fpu = 1u << 0, Tsc = 1u << 4, Cmov = 1u << 15, Mmx = 1u << 23, Sse = 1u << 25;
// Leaf 0x80000001, EDX.
constexpr uint32_t MmxExt = 1u << 22, Ext3DNow = 1u << 30, Bit3DNow = 1u << 31;
// Leaf 1, ECX; leaf 7, EBX; XCR0.
constexpr uint32_t FmaBit = 1u << 12, OsxsaveBit = 1u << 27, Avx2Bit = 1u << 5;
constexpr uint64_t SseState = 1u << 1, YmmState = 1u << 2;
// The bits of the described probe, and those of the wide registers beside them.
constexpr uint32_t DescribedBits = 0x1FF;
constexpr uint32_t WideBits = HasAvx2 | HasFma | HasOsYmmState;
constexpr uint32_t DefinedBits = DescribedBits | WideBits;

struct ProbeCase {
  const char *name;
  bool idFlagChanges;
  uint32_t maxStandard, standardEdx, maxExtended, extendedEdx;
  uint32_t want;
};

void PrintTo(const ProbeCase &c, std::ostream *os) { *os << c.name; }

class ProbeTest : public ::testing::TestWithParam<ProbeCase> {
 protected:
  void TearDown() override { PlayProcessor(nullptr); }
};

TEST_P(ProbeTest, ReportsTheBitsItsAnswersGiveAndStopsWhereTheyEnd) {
  const ProbeCase &c = GetParam();
  // Every register of every leaf answers in full, so a leaf the probe should not ask, or a
  // register it should not read, shows up in the result.
  const CpuidLeaf leaves[] = {
      {0x0, c.maxStandard, 0x68747541, 0x444D4163, 0x69746E65},
      {0x1, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, c.standardEdx},
      {0x80000000, c.maxExtended, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF},
      {0x80000001, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, c.extendedEdx},
  };
  const PlayedProcessor processor = {c.idFlagChanges, leaves, 4};
  PlayProcessor(&processor);
  // Leaf 1 answers ECX in full too, so the wide registers' bits may join; the described bits
  // keep their values beside them.
  EXPECT_EQ(c.want, ProbeCpuFeatures() & DescribedBits);
  EXPECT_EQ(c.want, ProbeCpuFeatures() & DescribedBits)
      << "a second call asks again and answers the same";
}

const uint32_t All = 0xFFFFFFFF;
INSTANTIATE_TEST_SUITE_P(
    PlayedProcessors, ProbeTest,
    ::testing::Values(
        ProbeCase{"NoCpuid", false, 1, All, 0x80000001, All, 0x000},
        ProbeCase{"HighestStandardLeafZero", true, 0, All, 0x80000001, All, 0x001},
        ProbeCase{"NoExtendedLeaf", true, 1, Fpu | Sse, 0x80000000, All, 0x0C5},
        ProbeCase{"ExtendedLeavesAnswerGarbage", true, 1, Mmx, 0x7FFFFFFF, All, 0x011},
        ProbeCase{"IntelWithSse", true, 2, Fpu | Tsc | Cmov | Mmx | Sse, 0x80000004,
                  ~(MmxExt | Ext3DNow | Bit3DNow), 0x0DF},
        ProbeCase{"AthlonWith3DNow", true, 1, Fpu | Tsc | Cmov | Mmx, 0x80000008,
                  MmxExt | Ext3DNow | Bit3DNow, 0x1BF},
        ProbeCase{"SseAnd3DNow", true, 1, Fpu | Tsc | Cmov | Mmx | Sse, 0x80000001,
                  MmxExt | Ext3DNow | Bit3DNow, 0x1FF},
        ProbeCase{"OnlyMmxExtensionsFromTheExtendedLeaf", true, 1, 0, 0x80000001, MmxExt, 0x081},
        // Highest extended leaf 0: below 0x80000001 only when compared unsigned.
        ProbeCase{"NoStandardFeaturesAndNoExtendedLeaves", true, 1, 0, 0, All, 0x001}),
    [](const ::testing::TestParamInfo<ProbeCase> &info) { return info.param.name; });

// The wide registers: leaf 1's ECX, leaf 7 (sub-leaf 0) where the highest standard leaf reaches
// it, and XCR0 only where the system reports OSXSAVE (XGETBV faults otherwise).
struct WideCase {
  const char *name;
  uint32_t maxStandard, leaf1Ecx;
  uint32_t leaf7Ebx;  // sub-leaf 0
  uint32_t leaf7Subleaf1Ebx;
  uint64_t xcr0;
  uint32_t maxExtended;
  uint32_t want;  // of WideBits
};
void PrintTo(const WideCase &c, std::ostream *os) { *os << c.name; }

class WideRegisterProbeTest : public ::testing::TestWithParam<WideCase> {
 protected:
  void TearDown() override { PlayProcessor(nullptr); }
};

TEST_P(WideRegisterProbeTest, ReportsAvx2FmaAndTheSystemsSupportBesideTheDescribedBits) {
  const WideCase &c = GetParam();
  // Leaf 7's other registers and sub-leaf 1 answer in full: only sub-leaf 0's EBX bit 5 counts.
  const CpuidLeaf leaves[] = {
      {0x0, c.maxStandard, 0x756E6547, 0x6C65746E, 0x49656E69},
      {0x1, 0, 0, c.leaf1Ecx, Fpu | Tsc | Cmov | Mmx | Sse},
      {0x7, 0xFFFFFFFF, c.leaf7Ebx, 0xFFFFFFFF, 0xFFFFFFFF, 0},
      {0x7, 0xFFFFFFFF, c.leaf7Subleaf1Ebx, 0xFFFFFFFF, 0xFFFFFFFF, 1},
      {0x80000000, c.maxExtended, 0, 0, 0},
      {0x80000001, 0, 0, 0, MmxExt | Ext3DNow | Bit3DNow},
  };
  const PlayedProcessor processor = {true, leaves, 6, c.xcr0};
  PlayProcessor(&processor);
  const uint32_t bits = ProbeCpuFeatures();
  EXPECT_EQ(c.want, bits & WideBits);
  EXPECT_EQ(c.want == WideBits, CanRunAvx2Step(bits));
  // The described bits are those of the same processor without the wide registers.
  const uint32_t described = c.maxExtended >= 0x80000001 ? 0x1FF : 0x0DF;
  EXPECT_EQ(described, bits & DescribedBits);
  EXPECT_EQ(0u, bits & ~DefinedBits);
}

constexpr uint32_t Osx = OsxsaveBit, Fma = FmaBit, Ymm = SseState | YmmState;
constexpr uint32_t NotAvx2 = ~Avx2Bit;
INSTANTIATE_TEST_SUITE_P(
    PlayedProcessors, WideRegisterProbeTest,
    ::testing::Values(WideCase{"Avx2FmaAndSystemSupport", 0x16, Fma | Osx, Avx2Bit, 0, Ymm | 0xE0,
                               0x80000008, WideBits},
                      WideCase{"WithoutExtendedLeavesStillReported", 0xD, Fma | Osx, Avx2Bit, 0,
                               Ymm, 0x80000000, WideBits},
                      WideCase{"SystemSavesOnlyTheSseRegisters", 0xD, Fma | Osx, Avx2Bit, 0,
                               SseState, 0x80000008, HasAvx2 | HasFma},
                      WideCase{"SystemSavesOnlyTheUpperHalves", 0xD, Fma | Osx, Avx2Bit, 0,
                               YmmState, 0x80000008, HasAvx2 | HasFma},
                      WideCase{"NoOsxsaveSoXcr0IsNotAsked", 0xD, Fma, Avx2Bit, 0, Ymm, 0x80000008,
                               HasAvx2 | HasFma},
                      WideCase{"HighestStandardLeafBelow7", 6, Fma | Osx, Avx2Bit, 0, Ymm,
                               0x80000008, HasFma | HasOsYmmState},
                      WideCase{"Avx2OnlyInAnotherSubleaf", 0xD, Fma | Osx, NotAvx2, Avx2Bit, Ymm,
                               0x80000008, HasFma | HasOsYmmState},
                      WideCase{"NoFma", 0xD, ~Fma, Avx2Bit, 0, Ymm, 0x80000008,
                               HasAvx2 | HasOsYmmState},
                      WideCase{"NoneOfThem", 0xD, 0, 0, 0, 0, 0x80000008, 0}),
    [](const ::testing::TestParamInfo<WideCase> &info) { return info.param.name; });

TEST(WideRegisterProbeTest, AProcessorWhoseHighestStandardLeafIsZeroYieldsOnlyCpuid) {
  const CpuidLeaf leaves[] = {
      {0x0, 0, 0, 0, 0}, {0x1, 0, 0, Fma | Osx, 0}, {0x7, 0, Avx2Bit, 0, 0}};
  const PlayedProcessor processor = {true, leaves, 3, Ymm};
  PlayProcessor(&processor);
  EXPECT_EQ(uint32_t(HasCpuid), ProbeCpuFeatures());
  PlayProcessor(nullptr);
}

TEST(ProbeTest, TheRealProcessor) {
  const uint32_t bits = ProbeCpuFeatures();
  EXPECT_EQ(0u, bits & ~DefinedBits);
#if defined(__x86_64__)
  // Every x86-64 processor has CPUID, an FPU, MMX and SSE.
  const uint32_t always = HasCpuid | HasFpu | HasMmx | HasSse | HasMmxExt;
#else
  // The oldest processor the 32-bit program is built for (a Pentium Pro) has CPUID, an FPU, a
  // time-stamp counter and CMOV, but neither MMX nor SSE.
  const uint32_t always = HasCpuid | HasFpu | HasTsc | HasCmov;
#endif
  EXPECT_EQ(always, bits & always);
#ifdef KELVANE_PROCESSOR_HAS_3DNOW
  EXPECT_TRUE(bits & Has3DNow) << "this program runs on an emulated processor with 3DNow!";
#if defined(__i386__)
  EXPECT_FALSE(bits & HasSse) << "this program runs on an emulated Athlon, which has no SSE";
#endif
#endif
  // The compiler's run-time library asks the same questions its own way (XCR0 included).
  EXPECT_EQ(__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma"), CanRunAvx2Step(bits));
}

// Twelve characters as leaf 0 gives them: EBX, EDX, ECX.
CpuidLeaf VendorLeaf(const char *vendor, uint32_t maxStandard) {
  uint32_t r[3];
  std::memcpy(r, vendor, 12);
  return {0x0, maxStandard, r[0], r[2], r[1]};
}

// Sixteen bytes of the brand in leaf's EAX, EBX, ECX, EDX.
CpuidLeaf BrandLeaf(uint32_t leaf, const char *sixteen) {
  uint32_t r[4];
  std::memcpy(r, sixteen, 16);
  return {leaf, r[0], r[1], r[2], r[3]};
}

TEST(CpuIdentityTest, VendorAndBrandFromThePlayedLeaves) {
  struct Case {
    const char *name;
    bool idFlagChanges;
    uint32_t maxExtended;
    const char *brand48;  // the three brand leaves' bytes
    const char *vendor, *brand;
  };
  // 48 bytes each; "\0" pads.
  const char padded[] = "        Intel(R) Pentium(R) III processor\0\0\0\0\0\0\0";
  const char full[] = "AMD Athlon(tm) 64 X2 Dual Core Processor 4800+ x";
  const Case cases[] = {
      {"leading blanks go", true, 0x80000004, padded, "GenuineIntel",
       "Intel(R) Pentium(R) III processor"},
      {"a name of all 48 bytes has no NUL", true, 0x80000008, full, "AuthenticAMD", full},
      {"no brand leaves", true, 0x80000001, full, "GenuineIntel", ""},
      {"no CPUID", false, 0x80000004, full, "", ""},
  };
  for (const Case &c : cases) {
    const CpuidLeaf leaves[] = {
        VendorLeaf(c.vendor[0] ? c.vendor : "GenuineIntel", 1),
        {0x80000000, c.maxExtended, 0, 0, 0},
        BrandLeaf(0x80000002, c.brand48),
        BrandLeaf(0x80000003, c.brand48 + 16),
        BrandLeaf(0x80000004, c.brand48 + 32),
    };
    const PlayedProcessor processor = {c.idFlagChanges, leaves, 5};
    PlayProcessor(&processor);
    const CpuIdentity identity = ReadCpuIdentity();
    EXPECT_EQ(std::string(c.vendor), identity.vendor) << c.name;
    EXPECT_EQ(std::string(c.brand), identity.brand) << c.name;
    PlayProcessor(nullptr);
  }
}

TEST(CpuIdentityTest, TheRealProcessorNamesItsMaker) {
  const CpuIdentity identity = ReadCpuIdentity();
  EXPECT_EQ(12u, std::strlen(identity.vendor)) << identity.vendor;
}

}  // namespace
