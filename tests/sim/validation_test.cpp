// The check of a run's computation: its known answers against the formulas' renditions, and
// runs that are right, corrupted, or computed by a wrong step, each told apart.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "sim/cpu_probe.h"
#include "sim/float_control.h"
#include "sim/initial_state.h"
#include "sim/step.h"
#include "sim/step_workers.h"
#include "sim/strand_store.h"
#include "sim/validation.h"
#include "tests/sim/renditions.h"

namespace {

using rendition::BitsOf;

// FNV-1a over 32-bit words, written out here: the roots, positions, previous positions and
// velocities in store order, then the wind.
uint64_t HashOf(const StrandStore &s, float wind) {
  uint64_t hash = 0xcbf29ce484222325u;
  const auto add = [&hash](const float *values, int count) {
    for (int i = 0; i < count; ++i) {
      hash ^= BitsOf(values[i]);
      hash *= 0x100000001b3u;
    }
  };
  for (const float *roots : {s.rootX, s.rootY, s.rootZ}) add(roots, StrandCount);
  for (const float *points : {s.posX, s.posY, s.posZ, s.prevX, s.prevY, s.prevZ, s.velX, s.velY,
                              s.velZ})
    add(points, PointCount);
  add(&wind, 1);
  return hash;
}

// The rendition's state after `steps` steps of a kind from the initial state, and its wind.
uint64_t RenditionHash(int32_t kind, int steps) {
  rendition::Draws draws(rendition::RootDraws + 2 * steps);
  auto s = std::make_unique<StrandStore>();
  std::memset(s.get(), 0, sizeof *s);
  rendition::RenderInitialState(*s, draws);
  float wind = 0.0f;
  for (int n = 0; n < steps; ++n) {
    const float windStep = float(double(wind) * double(rendition::WindStepScale));
    if (kind == Reference) {
      rendition::RenderReferenceStep(*s, windStep, rendition::Radius);
    } else {
      const rendition::FloatArithmetic inFloat;
      rendition::StepSseInOrder(s->rootX, s->rootY, s->rootZ, s->posX, s->posY, s->posZ, s->prevX,
                                s->prevY, s->prevZ, s->velX, s->velY, s->velZ, s->shadeX,
                                s->shadeY, s->shadeZ, windStep, rendition::Radius);
    }
    rendition::RenderWindUpdate(wind, draws);
  }
  return HashOf(*s, wind);
}

bool Available(int32_t kind) { return CanRunStep(*FindStepKind(kind), ProbeCpuFeatures()); }

// The arithmetics this build's processor can be switched to: on the x87 unit each precision,
// Direct3D's single precision included; elsewhere the one it has.
struct Arithmetic {
  const char *name;
  uint32_t precisionControl;  // the x87 control word's bits 8 and 9
};
#if defined(__i386__) && !defined(__SSE2_MATH__)
const Arithmetic Arithmetics[] = {{"x87-24", 0x000}, {"x87-53", 0x200}, {"x87-64", 0x300}};
#else
const Arithmetic Arithmetics[] = {{ArithmeticName(), 0}};
#endif

// The thread's arithmetic switched for the guard's lifetime.
class ArithmeticSwitch {
 public:
  explicit ArithmeticSwitch(const Arithmetic &a) : saved_(ReadControlWord()) {
#if defined(__i386__) && !defined(__SSE2_MATH__)
    WriteControlWord((saved_ & ~0x300u) | a.precisionControl);
#else
    (void)a;
#endif
  }
  ~ArithmeticSwitch() { WriteControlWord(saved_); }

 private:
  uint32_t saved_;
};

// Every known answer this build can reach (its rand() and each arithmetic) is the renditions'
// state, and each step with processor-independent bits has one.
TEST(KnownAnswerTest, EveryKnownAnswerOfThisBuildIsTheFormulasState) {
  const char *rand = RandFamily();
  ASSERT_NE(nullptr, rand) << "a C library whose rand() has no known answers";
  for (const Arithmetic &a : Arithmetics) {
    const ArithmeticSwitch inArithmetic(a);
    ASSERT_STREQ(a.name, ArithmeticName());
    for (const int32_t kind : {int32_t(Reference), int32_t(Sse)}) {
      SCOPED_TRACE(std::string(StepKindName(kind)) + ", " + a.name);
      ASSERT_TRUE(HasProcessorIndependentBits(kind));
      const KnownAnswer *known = FindKnownAnswer(kind, rand, a.name);
      const uint64_t want = RenditionHash(kind, KnownAnswerSteps);
      EXPECT_NE(nullptr, known) << "no known answer for " << rand << "'s rand() and " << a.name
                                << "; the formulas give 0x" << std::hex << want;
      if (known) {
        EXPECT_EQ(want, known->hash) << std::hex << "the formulas give 0x" << want << " for "
                                     << rand << ", " << a.name;
      }
    }
  }
}

TEST(KnownAnswerTest, TheProgramsHashIsFnv1aOverTheStatesWords) {
  rendition::Draws draws(rendition::RootDraws);
  auto s = std::make_unique<StrandStore>();
  rendition::RenderInitialState(*s, draws);
  for (int i = 0; i < PointCount; ++i) s->velZ[i] = float(i) * 1e-6f;
  EXPECT_EQ(HashOf(*s, 1.5f), StateHash(*s, 1.5f));
  const uint64_t before = StateHash(*s, 1.5f);
  s->shadeX[7] = 3.0f;  // drawing's, not the simulation's
  EXPECT_EQ(before, StateHash(*s, 1.5f));
  s->velZ[PointCount - 1] = -s->velZ[PointCount - 1];
  EXPECT_NE(before, StateHash(*s, 1.5f));
}

// The program's table has one entry per kind, C library and arithmetic.
TEST(KnownAnswerTest, NoTwoEntriesForTheSameRun) {
  for (const char *arithmetic : {"sse2", "x87-24", "x87-53", "x87-64"})
    for (const char *rand : {"msvcrt", "glibc"})
      for (const int32_t kind : {int32_t(Reference), int32_t(Sse)}) {
        int found = 0;
        for (int i = 0; i < KnownAnswerCount; ++i) {
          const KnownAnswer &k = KnownAnswers[i];
          found += k.physicsKind == kind && std::strcmp(k.rand, rand) == 0 &&
                   (" " + std::string(k.arithmetic) + " ").find(" " + std::string(arithmetic) +
                                                               " ") != std::string::npos;
        }
        EXPECT_EQ(1, found) << StepKindName(kind) << ", " << rand << ", " << arithmetic;
      }
  EXPECT_EQ(nullptr, FindKnownAnswer(Reference, "msvcrt", "x87"));
  EXPECT_EQ(nullptr, FindKnownAnswer(Reference, "msvcrt", "sse"));
  EXPECT_EQ(nullptr, FindKnownAnswer(Avx2, "msvcrt", "sse2"));
}

// A run as the program makes one: the initial state, then SimulateStep on the global store.
class RunValidationTest : public ::testing::TestWithParam<int32_t> {
 protected:
  static constexpr int RunSteps = 40;
  void SetUp() override {
    if (!Available(GetParam())) GTEST_SKIP() << "this processor lacks the " << StepKindName(GetParam())
                                             << " step";
  }
  void TearDown() override {
    delete[] headMeshVertices;
    headMeshVertices = nullptr;
  }
  // threads > 1: the steps split over workers, as --threads runs them.
  void Run(int threads, StepFunction kernelOfRun = nullptr) {
    std::memset(&strandStore, 0, sizeof strandStore);
    delete[] headMeshVertices;  // of an earlier run of the same case
    std::srand(1);
    BuildInitialState(InitialHeadRadius);
    *initial = strandStore;
    wind = 0.0f;
    std::unique_ptr<StepWorkers> workers;
    if (threads > 1) workers = std::make_unique<StepWorkers>(threads);
    for (int n = 0; n < RunSteps; ++n) {
      if (kernelOfRun) {
        kernelOfRun(rootX, rootY, rootZ, posX, posY, posZ, prevX, prevY, prevZ, velX, velY, velZ,
                    shadeX, shadeY, shadeZ, WindStepOf(wind), InitialHeadRadius);
        UpdateWind(wind);
      } else {
        SimulateStep(GetParam(), wind, InitialHeadRadius, workers.get());
      }
    }
  }
  RunToCheck ToCheck() const {
    return {GetParam(), initial.get(), &strandStore, wind, RunSteps, InitialHeadRadius, 3};
  }
  const ValidationCheck *Check(const RunValidation &v, const char *name) {
    for (const ValidationCheck &c : v.checks)
      if (std::strcmp(c.name, name) == 0) return &c;
    return nullptr;
  }
  std::unique_ptr<StrandStore> initial = std::make_unique<StrandStore>();
  float wind = 0.0f;
};

TEST_P(RunValidationTest, ARightRunIsValidOnOneThreadAndOnSeveral) {
  for (const int threads : {1, 2}) {
    SCOPED_TRACE(threads);
    Run(threads);
    const RunValidation v = ValidateRun(ToCheck());
    EXPECT_EQ(Verdict::Valid, v.verdict);
    const ValidationCheck *replay = Check(v, "replay");
    ASSERT_NE(nullptr, replay);
    EXPECT_EQ(Verdict::Valid, replay->verdict) << replay->detail;
    EXPECT_EQ(RunSteps, replay->steps);
    const ValidationCheck *known = Check(v, "knownAnswer");
    ASSERT_NE(nullptr, known);
    if (HasProcessorIndependentBits(GetParam())) {
      EXPECT_EQ(Verdict::Valid, known->verdict) << known->detail;
      EXPECT_EQ(known->expected, known->got);
      EXPECT_EQ(nullptr, Check(v, "portableStep"));
    } else {
      EXPECT_EQ(Verdict::NotChecked, known->verdict);
      EXPECT_NE(std::string::npos, known->detail.find("processor")) << known->detail;
      const ValidationCheck *portable = Check(v, "portableStep");
      ASSERT_NE(nullptr, portable);
      EXPECT_EQ(Verdict::Valid, portable->verdict) << portable->detail;
      EXPECT_GT(portable->largestDifference, 0.0) << "the step differs from the portable one";
      EXPECT_LE(portable->largestDifference, PortableStepToleranceAt(PointsPerStrand - 1));
    }
  }
}

// One number of the final state, or the wind, changed after the run: the replay tells.
TEST_P(RunValidationTest, ACorruptedStateIsInvalidAndSaysWhere) {
  Run(1);
  const float kept = posY[PointIndex(7, 12, 34)];
  posY[PointIndex(7, 12, 34)] = std::nextafter(kept, 10.0f);
  RunValidation v = ValidateRun(ToCheck());
  EXPECT_EQ(Verdict::Invalid, v.verdict);
  const ValidationCheck *replay = Check(v, "replay");
  ASSERT_NE(nullptr, replay);
  EXPECT_EQ(Verdict::Invalid, replay->verdict);
  EXPECT_EQ(1, replay->differing);
  EXPECT_NE(std::string::npos, replay->detail.find("posY ring 7 point 12 strand 34"))
      << replay->detail;
  posY[PointIndex(7, 12, 34)] = kept;
  ASSERT_EQ(Verdict::Valid, ValidateRun(ToCheck()).verdict);

  wind = -wind;
  v = ValidateRun(ToCheck());
  EXPECT_EQ(Verdict::Invalid, v.verdict);
  EXPECT_NE(std::string::npos, Check(v, "replay")->detail.find("wind"))
      << Check(v, "replay")->detail;
}

// The step itself a little wrong: its gravity pulls every point 0.001 further each step.
int32_t wrongKind = Reference;
void WrongRings(const StepArguments &a, int firstRing, int endRing) {
  RingStepOf(wrongKind)(a, firstRing, endRing);
  for (int r = firstRing; r < endRing; ++r)
    for (int i = PointIndex(r, 1, 0); i < PointIndex(r + 1, 0, 0); ++i) a.posZ[i] += 0.001f;
}
void WrongStep(KELVANE_STEP_PARAMETERS) { WrongRings(KELVANE_STEP_ARGUMENTS, 0, RingCount); }

// The run and its replay agree; the known answer, or the portable step, does not.
TEST_P(RunValidationTest, AWrongStepIsInvalidThoughItsReplayAgrees) {
  wrongKind = GetParam();
  Run(1, WrongStep);
  const RunValidation v = ValidateRun(ToCheck(), {WrongStep, WrongRings});
  EXPECT_EQ(Verdict::Invalid, v.verdict);
  ASSERT_NE(nullptr, Check(v, "replay"));
  EXPECT_EQ(Verdict::Valid, Check(v, "replay")->verdict) << Check(v, "replay")->detail;
  const ValidationCheck *caught =
      Check(v, HasProcessorIndependentBits(GetParam()) ? "knownAnswer" : "portableStep");
  ASSERT_NE(nullptr, caught);
  EXPECT_EQ(Verdict::Invalid, caught->verdict);
  EXPECT_FALSE(caught->detail.empty());
}

std::vector<int32_t> EveryKind() {
  std::vector<int32_t> kinds;
  for (const StepKind &k : StepTable) kinds.push_back(k.kind);
  return kinds;
}
// Named as the step variants' cases: "Sse" of "StepSse".
INSTANTIATE_TEST_SUITE_P(Steps, RunValidationTest,
                         ::testing::ValuesIn(EveryKind()),
                         [](const ::testing::TestParamInfo<int32_t> &info) {
                           return std::string(FindStepKind(info.param)->function + 4);
                         });

TEST(RunValidationTest, NoStepNothingChecked) {
  auto s = std::make_unique<StrandStore>();
  const RunValidation v = ValidateRun({3, s.get(), s.get(), 0.0f, 10, 2.0f, 1});
  EXPECT_EQ(Verdict::NotChecked, v.verdict);
  EXPECT_TRUE(v.checks.empty());
  EXPECT_FALSE(v.reason.empty());
}

}  // namespace
