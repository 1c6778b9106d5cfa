// The processor probe against played processors, and against the processor it runs on.
#include <gtest/gtest.h>

#include "sim/cpu_probe.h"

namespace {

// Leaf 1, EDX.
constexpr uint32_t Fpu = 1u << 0, Tsc = 1u << 4, Cmov = 1u << 15, Mmx = 1u << 23, Sse = 1u << 25;
// Leaf 0x80000001, EDX.
constexpr uint32_t MmxExt = 1u << 22, Ext3DNow = 1u << 30, Bit3DNow = 1u << 31;
constexpr uint32_t DefinedBits = 0x1FF;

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
  EXPECT_EQ(c.want, ProbeCpuFeatures());
  EXPECT_EQ(c.want, ProbeCpuFeatures()) << "a second call asks again and answers the same";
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

TEST(ProbeTest, TheRealProcessor) {
  const uint32_t bits = ProbeCpuFeatures();
  EXPECT_EQ(0u, bits & ~DefinedBits);
  // Every x86-64 processor has CPUID, an FPU, MMX and SSE.
  EXPECT_EQ(uint32_t(HasCpuid | HasFpu | HasMmx | HasSse | HasMmxExt),
            bits & (HasCpuid | HasFpu | HasMmx | HasSse | HasMmxExt));
#ifdef KELVANE_PROCESSOR_HAS_3DNOW
  EXPECT_TRUE(bits & Has3DNow) << "this program runs on an emulated processor with 3DNow!";
#endif
}

}  // namespace
