// The portable side of the simulation pinned bit for bit: the initial state, SimulateStep with
// the portable step, and the wind's random walk, each against a scalar rendition that this test
// writes from their formulas. Both take the same rand() draws of this run-time library (glibc's
// natively, msvcrt's under Wine), so the pins hold whichever generator the program links.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "sim/initial_state.h"
#include "sim/step.h"
#include "sim/strand_store.h"
#include "tests/sim/renditions.h"

namespace {

using rendition::BitsOf;
using rendition::Draws;
using rendition::Radius;
using rendition::RenderInitialState;
using rendition::RenderReferenceStep;
using rendition::RenderWindUpdate;
using rendition::RootDraws;
using rendition::WindStepScale;

constexpr int StepsPinned = 60;
constexpr int WindStepsPinned = 20000;

// Empty, or how many elements differ and what the first of them holds.
std::string Difference(const char *name, const float *got, const float *want, int count) {
  int first = -1, differing = 0;
  for (int i = 0; i < count; ++i)
    if (BitsOf(got[i]) != BitsOf(want[i])) {
      if (first < 0) first = i;
      ++differing;
    }
  if (first < 0) return "";
  char where[64];
  if (count == StrandCount)
    std::snprintf(where, sizeof where, "ring %d strand %d", first / 100, first % 100);
  else
    std::snprintf(where, sizeof where, "ring %d point %d strand %d", first / 2000,
                  (first / 100) % 20, first % 100);
  char text[256];
  std::snprintf(text, sizeof text,
                "%s: %d differ; first [%d] (%s) holds %.9g (0x%08X), the formulas give %.9g "
                "(0x%08X)\n",
                name, differing, first, where, got[first], unsigned(BitsOf(got[first])),
                want[first], unsigned(BitsOf(want[first])));
  return text;
}

// The store's numbers (the roots too: nothing may move them) against the rendition's.
std::string StoreDifference(const StrandStore &got, const StrandStore &want) {
  return Difference("rootX", got.rootX, want.rootX, StrandCount) +
         Difference("rootY", got.rootY, want.rootY, StrandCount) +
         Difference("rootZ", got.rootZ, want.rootZ, StrandCount) +
         Difference("posX", got.posX, want.posX, PointCount) +
         Difference("posY", got.posY, want.posY, PointCount) +
         Difference("posZ", got.posZ, want.posZ, PointCount) +
         Difference("prevX", got.prevX, want.prevX, PointCount) +
         Difference("prevY", got.prevY, want.prevY, PointCount) +
         Difference("prevZ", got.prevZ, want.prevZ, PointCount) +
         Difference("velX", got.velX, want.velX, PointCount) +
         Difference("velY", got.velY, want.velY, PointCount) +
         Difference("velZ", got.velZ, want.velZ, PointCount);
}

class FormulaRenditionTest : public ::testing::Test {
 protected:
  void TearDown() override {
    delete[] headMeshVertices;
    headMeshVertices = nullptr;
  }
  // The program's initial state in the global store (zero first, as at process start), the
  // rendition's in `want`.
  void BuildBoth(Draws &draws) {
    std::memset(&strandStore, 0, sizeof strandStore);
    BuildInitialState(InitialHeadRadius);
    RenderInitialState(*want, draws);
  }
  std::unique_ptr<StrandStore> want = std::make_unique<StrandStore>();
};

TEST_F(FormulaRenditionTest, TheInitialStateIsTheFormulasBitForBit) {
  Draws draws(RootDraws + 1);
  BuildBoth(draws);
  EXPECT_EQ("", StoreDifference(strandStore, *want));
  EXPECT_EQ(draws.values[RootDraws], std::rand()) << "the roots take exactly 15,000 draws";
}

// The first step gets no wind; every later one the walk's wind scaled by 0.005.
TEST_F(FormulaRenditionTest, SimulateStepWithTheRealWindIsTheFormulasBitForBit) {
  Draws draws(RootDraws + 2 * StepsPinned + 1);
  BuildBoth(draws);
  float wind = 0.0f, wantWind = 0.0f;
  for (int step = 0; step < StepsPinned; ++step) {
    SimulateStep(Reference, wind, InitialHeadRadius);
    const float windStep = float(double(wantWind) * double(WindStepScale));
    if (step > 0) {
      ASSERT_NE(0.0f, windStep) << "a step without wind pins nothing of it";
    }
    RenderReferenceStep(*want, windStep, Radius);
    RenderWindUpdate(wantWind, draws);
    ASSERT_EQ(BitsOf(wantWind), BitsOf(wind)) << "wind after step " << step;
    ASSERT_EQ("", StoreDifference(strandStore, *want)) << "after step " << step;
  }
  EXPECT_EQ(draws.values[draws.used], std::rand()) << "two draws per step";
}

TEST(WindRenditionTest, TheRandomWalkIsTheFormulasBitForBit) {
  Draws draws(2 * WindStepsPinned);
  float wind = 0.0f, wantWind = 0.0f;
  for (int step = 0; step < WindStepsPinned; ++step) {
    UpdateWind(wind);
    RenderWindUpdate(wantWind, draws);
    ASSERT_EQ(BitsOf(wantWind), BitsOf(wind)) << "update " << step << ", wind " << wantWind;
  }
}

}  // namespace
