// The portable step's phases on small fixtures, and the wind's random walk.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "sim/initial_state.h"
#include "sim/step.h"
#include "sim/strand_store.h"

namespace {

// A store of our own, so that every case starts from a known fixture.
struct Fixture {
  StrandStore s{};
  void Step(float windStep, float radius = 2.0f, StepFunction step = StepReference) {
    step(s.rootX, s.rootY, s.rootZ, s.posX, s.posY, s.posZ, s.prevX, s.prevY, s.prevZ, s.velX,
         s.velY, s.velZ, s.shadeX, s.shadeY, s.shadeZ, windStep, radius);
  }
  // Every strand far outside the head: roots at (10 + 0.5 k, 10 r, 0) are never pushed out.
  void FarStraightStrands(float spacing) {
    for (int r = 0; r < RingCount; ++r)
      for (int k = 0; k < StrandsPerRing; ++k) {
        const int root = RootIndex(r, k);
        s.rootX[root] = 10.0f + 0.5f * k;
        s.rootY[root] = 10.0f * r;
        s.rootZ[root] = 0.0f;
        for (int p = 0; p < PointsPerStrand; ++p) {
          const int i = PointIndex(r, p, k);
          s.posX[i] = s.prevX[i] = s.rootX[root] + spacing * p;
          s.posY[i] = s.prevY[i] = s.rootY[root];
          s.posZ[i] = s.prevZ[i] = 0.0f;
        }
      }
  }
};

float Length(const Fixture &f, int a, int b) {
  const double dx = f.s.posX[a] - f.s.posX[b], dy = f.s.posY[a] - f.s.posY[b],
               dz = f.s.posZ[a] - f.s.posZ[b];
  return float(std::sqrt(dx * dx + dy * dy + dz * dz));
}

TEST(StepReferenceTest, ConstraintWorkedExampleFoldsTheStrand) {
  // At rest along +X from a root at the origin; the gravity of the step is taken out below by
  // giving every point the opposite velocity in Z.
  auto f = std::make_unique<Fixture>();
  for (int p = 0; p < PointsPerStrand; ++p) {
    const int i = PointIndex(0, p, 0);
    f->s.posX[i] = f->s.prevX[i] = 0.1f * p;
    f->s.velZ[i] = -float((p - 1) * double(0.00049999997f));
    f->s.posZ[i] = f->s.prevZ[i] = 100.0f;  // far from the head
  }
  f->s.rootZ[0] = 100.0f;
  f->Step(0.0f, 0.0f);
  const float expected[] = {0.0625f, 0.43125f, 0.165625f, 0.3328125f};
  for (int p = 1; p <= 4; ++p) EXPECT_NEAR(f->s.posX[PointIndex(0, p, 0)], expected[p - 1], 1e-6);
  for (int p = 0; p < PointsPerStrand; ++p) EXPECT_NEAR(f->s.posZ[PointIndex(0, p, 0)], 100, 1e-4);
  EXPECT_NEAR(Length(*f, PointIndex(0, 18, 0), PointIndex(0, 19, 0)), 0.25f, 1e-6);
  EXPECT_GT(std::fabs(Length(*f, PointIndex(0, 17, 0), PointIndex(0, 18, 0)) - 0.25f), 1e-3);
}

TEST(StepReferenceTest, PushOutMovesPointsInsideOntoTheSurfaceAndLeavesTheRest) {
  struct Case { float x, y, z, wantX, wantY, wantZ; };
  const Case cases[] = {
      {1.0f, 0.0f, 0.0f, 2.0f, 0.0f, 0.0f},      // inside
      {0.0f, 0.0f, -1.5f, 0.0f, 0.0f, -2.0f},    // inside, below
      {2.0f, 0.0f, 0.0f, 2.0f, 0.0f, 0.0f},      // t exactly R×R: untouched
      {3.0f, 1.0f, 0.0f, 3.0f, 1.0f, 0.0f},      // outside
  };
  for (const Case &c : cases) {
    auto f = std::make_unique<Fixture>();
    f->FarStraightStrands(0.25f);
    for (int i = 0; i < PointCount; ++i) f->s.velZ[i] = -float(((i / 100) % 20 - 1) * double(0.00049999997f));
    // A lone root point at the case's place: roots are pinned, then pushed out.
    f->s.rootX[0] = f->s.posX[0] = f->s.prevX[0] = c.x;
    f->s.rootY[0] = f->s.posY[0] = f->s.prevY[0] = c.y;
    f->s.rootZ[0] = f->s.posZ[0] = f->s.prevZ[0] = c.z;
    f->Step(0.0f);
    EXPECT_FLOAT_EQ(c.wantX, f->s.posX[0]);
    EXPECT_FLOAT_EQ(c.wantY, f->s.posY[0]);
    EXPECT_FLOAT_EQ(c.wantZ, f->s.posZ[0]);
  }
  // Just below R×R is moved onto the surface.
  auto f = std::make_unique<Fixture>();
  const float inside = std::nextafter(2.0f, 0.0f);
  f->s.rootX[0] = f->s.posX[0] = inside;
  f->Step(0.0f);
  EXPECT_EQ(2.0f, f->s.posX[0]);
}

TEST(StepReferenceTest, AfterAStepFromTheRealStartPrevEqualsPosAndTipSegmentsAreRestLength) {
  std::srand(1);
  BuildInitialState(InitialHeadRadius);
  delete[] headMeshVertices;
  headMeshVertices = nullptr;
  float wind = 0.0f;
  for (int step = 0; step < 3; ++step) SimulateStep(Reference, wind, InitialHeadRadius);
  EXPECT_EQ(0, std::memcmp(prevX, posX, sizeof posX));
  EXPECT_EQ(0, std::memcmp(prevY, posY, sizeof posY));
  EXPECT_EQ(0, std::memcmp(prevZ, posZ, sizeof posZ));
  for (int i = 0; i < PointCount; ++i) ASSERT_TRUE(std::isfinite(posX[i] + posY[i] + posZ[i]));
  int checked = 0;
  for (int r = 0; r < RingCount; ++r)
    for (int k = 0; k < StrandsPerRing; ++k) {
      const int a = PointIndex(r, 18, k), b = PointIndex(r, 19, k);
      auto outside = [](int i) { return posX[i] * posX[i] + posY[i] * posY[i] + posZ[i] * posZ[i] > 4.0001f; };
      if (!outside(a) || !outside(b)) continue;
      const double dx = posX[a] - posX[b], dy = posY[a] - posY[b], dz = posZ[a] - posZ[b];
      ASSERT_NEAR(std::sqrt(dx * dx + dy * dy + dz * dz), 0.25, 1e-6);
      ++checked;
    }
  EXPECT_GT(checked, StrandCount / 2);
}

TEST(WindTest, ExamplesOfTheRandomWalk) {
  // m = 0 with an odd parity gives +2.0 then damping; m = 999 with an even parity the smallest
  // step down. Find seeds that give those draws with this platform's rand().
  struct Case { bool odd; int m; float want; };
  const Case cases[] = {{true, 0, 1.8f}, {false, 999, -0.0439453f}};
  for (const Case &c : cases) {
    unsigned seed = 1;
    for (;; ++seed) {
      std::srand(seed);
      const int parity = std::rand(), m = std::rand() % 1000;
      if (((parity & 1) != 0) == c.odd && m == c.m) break;
      ASSERT_LT(seed, 20000000u) << "no seed gives these draws";
    }
    std::srand(seed);
    float wind = 0.0f;
    UpdateWind(wind);
    EXPECT_NEAR(c.want, wind, 1e-7);
  }
}

TEST(SimulateStepTest, AnUnknownKindRunsNoStepButTheWindStillDrawsTwoValues) {
  auto before = std::make_unique<StrandStore>(strandStore);
  for (int kind : {3, -1, 99}) {
    std::srand(7);
    float wind = 0.5f;
    SimulateStep(kind, wind, InitialHeadRadius);
    const int next = std::rand();
    std::srand(7);
    float expected = 0.5f;
    UpdateWind(expected);
    EXPECT_EQ(expected, wind);
    EXPECT_EQ(std::rand(), next);
    EXPECT_EQ(0, std::memcmp(before.get(), &strandStore, sizeof strandStore));
  }
}

}  // namespace
