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

namespace {

// The formulas' constants, written out here rather than taken from the program.
constexpr float PiPrime = 3.141592f;  // 0x40490FD8, not the float nearest pi
constexpr double RingAngleStep = 1.0 / 204;
constexpr double RingHeightOffset = 0.001;
constexpr double PhasePerRing = 0.02;
constexpr double StrandSpacing = 0.02;
constexpr float JitterUnit = 0.0001f, JitterScale = 0.1f;
constexpr double PointSpacing = 0.1;
constexpr uint32_t GravityBits = 0x3A03126E;
constexpr float RestLengthValue = 0.25f, HalfShareValue = 0.5f;
constexpr float WindStepScale = 0.005f;
constexpr float WindSlope = 0.02f, WindOffset = 0.5f, WindNumerator = 1.0f, WindDamping = 0.1f;
constexpr float Radius = 2.0f;
constexpr int RootDraws = 3 * StrandCount;
constexpr int StepsPinned = 60;
constexpr int WindStepsPinned = 20000;

float FromBits(uint32_t bits) {
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}
uint32_t BitsOf(float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  return bits;
}

// The values rand() gives from the unseeded start, drawn once; the program then draws the same
// ones from a second unseeded start. next() of the rendition walks through them in order.
struct Draws {
  std::vector<int> values;
  size_t used = 0;
  explicit Draws(int count) {
    std::srand(1);  // the state of an unseeded generator
    for (int i = 0; i < count; ++i) values.push_back(std::rand());
    std::srand(1);
  }
  int Next() { return values.at(used++); }
};

int Point(int r, int p, int k) { return r * 2000 + p * 100 + k; }
int Root(int r, int k) { return r * 100 + k; }

// Roots on the rings with their jitter, X then Y then Z, and the straight strands.
void RenderInitialState(StrandStore &s, Draws &draws) {
  const double R = Radius;
  for (int r = 0; r < 50; ++r) {
    const double theta = (double(PiPrime) * r) * RingAngleStep;
    const double c = RingHeightOffset - std::cos(theta);
    const double rho = R * std::sqrt(1 - c * c);
    const double phi = r * PhasePerRing;
    for (int k = 0; k < 100; ++k) {
      const double alpha = (k + phi) * double(PiPrime) * StrandSpacing;
      float *root[3] = {&s.rootX[Root(r, k)], &s.rootY[Root(r, k)], &s.rootZ[Root(r, k)]};
      *root[0] = float(rho * std::cos(alpha));
      *root[1] = float(rho * std::sin(alpha));
      *root[2] = float(R * c);
      for (float *coordinate : root) {
        const int j = draws.Next() % 10000;
        *coordinate = float(*coordinate + j * double(JitterUnit) * double(JitterScale));
      }
    }
    for (int p = 0; p < 20; ++p)
      for (int k = 0; k < 100; ++k) {
        const double alpha = (k + phi) * double(PiPrime) * StrandSpacing;
        const int i = Point(r, p, k), root = Root(r, k);
        s.posX[i] = s.prevX[i] = float(s.rootX[root] + std::cos(alpha) * p * PointSpacing);
        s.posY[i] = s.prevY[i] = float(s.rootY[root] + std::sin(alpha) * p * PointSpacing);
        s.posZ[i] = s.prevZ[i] = s.rootZ[root];
      }
  }
}

// The six phases, point by point; a formula of several operations in double, rounded once.
void RenderReferenceStep(StrandStore &s, float windStep, float R) {
  for (int i = 0; i < PointCount; ++i) {
    s.posX[i] = s.posX[i] + s.velX[i];
    s.posY[i] = s.posY[i] + s.velY[i];
    s.posZ[i] = s.posZ[i] + s.velZ[i];
  }
  for (int i = 0; i < PointCount; ++i) s.posX[i] = s.posX[i] - windStep;
  const float G = FromBits(GravityBits);
  for (int i = 0; i < PointCount; ++i) {
    const int p = (i / 100) % 20;
    s.posZ[i] = float(s.posZ[i] + (p - 1) * double(G));
  }
  for (int r = 0; r < 50; ++r)
    for (int seg = 0; seg < 19; ++seg) {
      for (int k = 0; k < 100; ++k) {
        const int a = Point(r, seg, k), b = Point(r, seg + 1, k);
        const float dX = s.posX[a] - s.posX[b], dY = s.posY[a] - s.posY[b],
                    dZ = s.posZ[a] - s.posZ[b];
        float q = dX * dX;
        q = float(double(dY) * dY + q);
        q = float(double(dZ) * dZ + q);
        const float len = float(std::sqrt(double(q)));
        const float nX = dX / len, nY = dY / len, nZ = dZ / len;
        const float h = float((double(len) - double(RestLengthValue)) * double(HalfShareValue));
        const float cX = nX * h, cY = nY * h, cZ = nZ * h;
        s.posX[a] = s.posX[a] - cX;
        s.posY[a] = s.posY[a] - cY;
        s.posZ[a] = s.posZ[a] - cZ;
        s.posX[b] = s.posX[b] + cX;
        s.posY[b] = s.posY[b] + cY;
        s.posZ[b] = s.posZ[b] + cZ;
      }
      for (int k = 0; k < 100; ++k) {
        s.posX[Point(r, 0, k)] = s.rootX[Root(r, k)];
        s.posY[Point(r, 0, k)] = s.rootY[Root(r, k)];
        s.posZ[Point(r, 0, k)] = s.rootZ[Root(r, k)];
      }
    }
  const double radiusSquared = double(R) * double(R);
  for (int i = 0; i < PointCount; ++i) {
    float t = s.posX[i] * s.posX[i];
    t = float(double(s.posY[i]) * s.posY[i] + t);
    t = float(double(s.posZ[i]) * s.posZ[i] + t);
    if (t < radiusSquared) {
      const double scale = double(R) / std::sqrt(double(t));
      s.posX[i] = float(s.posX[i] * scale);
      s.posY[i] = float(s.posY[i] * scale);
      s.posZ[i] = float(s.posZ[i] * scale);
    }
  }
  for (int i = 0; i < PointCount; ++i) {
    s.velX[i] = s.posX[i] - s.prevX[i];
    s.prevX[i] = s.posX[i];
    s.velY[i] = s.posY[i] - s.prevY[i];
    s.prevY[i] = s.posY[i];
    s.velZ[i] = s.posZ[i] - s.prevZ[i];
    s.prevZ[i] = s.posZ[i];
  }
}

// Parity first, then the magnitude; the increment and the damping each rounded once.
void RenderWindUpdate(float &wind, Draws &draws) {
  const bool odd = (draws.Next() & 1) != 0;
  const int m = draws.Next() % 1000;
  const double delta = double(WindNumerator) / (m * double(WindSlope) + double(WindOffset));
  wind = float(odd ? wind + delta : wind - delta);
  wind = float(wind - double(wind) * double(WindDamping));
}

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
