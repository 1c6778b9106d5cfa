// The shading pass on fixtures and on the real start, and when DrawStrands runs it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "draw/frame.h"
#include "draw/shading.h"
#include "sim/initial_state.h"
#include "sim/step.h"
#include "sim/strand_store.h"

namespace {

// Checks the pass that turns strand positions into unit shading vectors, and the frame code that
// decides when that pass runs. The shading tests fill a StrandStore, call ComputeShadingVectors
// and compare the result with known directions or with a cross product worked out separately in
// double. The later tests call DrawStrands and RenderFrame with strict mocks as back-ends, so a
// call that was not expected fails the test. Tests that use BuildInitialState seed rand first, so
// their start is repeatable.
constexpr double UnitTolerance = 1e-6;
constexpr double Pi = 3.141592653589793;

// The tests create this on the heap, because it holds a whole strand store by value. The braces
// zero the store, so a test sets just the positions it needs.
struct Fixture {
  StrandStore s{};
  void Shade() { ComputeShadingVectors(s.posX, s.posY, s.posZ, s.shadeX, s.shadeY, s.shadeZ); }
  // Every ring straight and horizontal at its own height, without jitter, like the start.
  void JitterFreeRings() {
    for (int r = 0; r < RingCount; ++r)
      for (int p = 0; p < PointsPerStrand; ++p)
        for (int k = 0; k < StrandsPerRing; ++k) {
          const double alpha = k * 2 * Pi / StrandsPerRing;
          // The radius grows with the point number, so a strand runs outwards from its root. Ring
          // 3, point 5 lies at 0.09 + 0.09 + 0.5 = 0.68, at height -2.0 + 0.03 = -1.97.
          const double rho = 0.09 + 0.03 * r + 0.1 * p;
          const int i = PointIndex(r, p, k);
          s.posX[i] = float(rho * std::cos(alpha));
          s.posY[i] = float(rho * std::sin(alpha));
          s.posZ[i] = float(-2.0 + 0.01 * r);
        }
  }
  void Vector(int i, double n[3]) const {
    n[0] = s.shadeX[i];
    n[1] = s.shadeY[i];
    n[2] = s.shadeZ[i];
  }
};

// The unit normal at point (r, p, k) from its positions, computed independently in double.
void ExpectedVector(const StrandStore &s, int r, int p, int k, int neighbour, double n[3]) {
  // Needs p of at least 1, since a root has no point before it. The neighbour is passed in, so the
  // caller states the wrap-around from the last strand to the first.
  const int i = PointIndex(r, p, k), before = PointIndex(r, p - 1, k),
            next = PointIndex(r, p, neighbour);
  const double a[3] = {double(s.posX[before]) - s.posX[i], double(s.posY[before]) - s.posY[i],
                       double(s.posZ[before]) - s.posZ[i]};
  const double b[3] = {double(s.posX[next]) - s.posX[i], double(s.posY[next]) - s.posY[i],
                       double(s.posZ[next]) - s.posZ[i]};
  // The order a × b fixes the sign. On a flat ring at strand 0, a is (-0.1, 0, 0) and b runs
  // mainly along +y, so n points along -z.
  n[0] = a[1] * b[2] - a[2] * b[1];
  n[1] = a[2] * b[0] - a[0] * b[2];
  n[2] = a[0] * b[1] - a[1] * b[0];
  const double len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  for (int c = 0; c < 3; ++c) n[c] /= len;
}

bool RootsCarryPointOne(const StrandStore &s) {
  for (int r = 0; r < RingCount; ++r) {
    const size_t bytes = sizeof(float) * LayerSize;
    const int l0 = PointIndex(r, 0, 0), l1 = PointIndex(r, 1, 0);
    // Compares bits, not values within a tolerance: the root layer must be an exact copy of the
    // layer at point 1, for the whole ring at once.
    if (std::memcmp(s.shadeX + l0, s.shadeX + l1, bytes) != 0 ||
        std::memcmp(s.shadeY + l0, s.shadeY + l1, bytes) != 0 ||
        std::memcmp(s.shadeZ + l0, s.shadeZ + l1, bytes) != 0)
      return false;
  }
  return true;
}

TEST(ShadingTest, JitterFreeHorizontalRingsFaceAwayFromTheHeadEverywhere) {
  auto f = std::make_unique<Fixture>();
  f->JitterFreeRings();
  f->Shade();
  // Covers the roots too, although they have no edge towards an earlier point: they take their
  // vector from point 1.
  for (int i = 0; i < PointCount; ++i) {
    ASSERT_NEAR(f->s.shadeX[i], 0.0, UnitTolerance) << i;
    ASSERT_NEAR(f->s.shadeY[i], 0.0, UnitTolerance) << i;
    ASSERT_NEAR(f->s.shadeZ[i], -1.0, UnitTolerance) << i;
  }
}

TEST(ShadingTest, MatchesTheSheetNormalAndTheRootsCopyPointOneOnTheRealRun) {
  std::srand(1);
  BuildInitialState(InitialHeadRadius);
  delete[] headMeshVertices;
  headMeshVertices = nullptr;
  // Steps a copy, so the global store keeps its initial state.
  auto s = std::make_unique<StrandStore>(strandStore);
  float wind = 0.0f;
  for (int step = 0; step < 4; ++step) {
    // Shading comes before the step, because StepReference is handed the shading arrays along with
    // the positions.
    ComputeShadingVectors(s->posX, s->posY, s->posZ, s->shadeX, s->shadeY, s->shadeZ);
    ASSERT_TRUE(RootsCarryPointOne(*s)) << "step " << step;
    // Spot checks across rings and points, strand 99 included, against an independent sum.
    for (int r : {0, 7, 49})
      for (int p : {1, 10, 19})
        for (int k : {0, 42, 99}) {
          double want[3];
          // The modulo gives strand 99 strand 0 as its neighbour.
          ExpectedVector(*s, r, p, k, (k + 1) % StrandsPerRing, want);
          const int i = PointIndex(r, p, k);
          ASSERT_NEAR(s->shadeX[i], want[0], 1e-4) << r << " " << p << " " << k;
          ASSERT_NEAR(s->shadeY[i], want[1], 1e-4) << r << " " << p << " " << k;
          ASSERT_NEAR(s->shadeZ[i], want[2], 1e-4) << r << " " << p << " " << k;
        }
    StepReference(s->rootX, s->rootY, s->rootZ, s->posX, s->posY, s->posZ, s->prevX, s->prevY,
                  s->prevZ, s->velX, s->velY, s->velZ, s->shadeX, s->shadeY, s->shadeZ,
                  wind * 0.005f, InitialHeadRadius);
    // Updated after the step, so the first step runs with a wind of exactly zero.
    UpdateWind(wind);
  }
}

TEST(ShadingTest, StrandNinetyNineTakesStrandZeroAsItsNeighbour) {
  auto f = std::make_unique<Fixture>();
  f->JitterFreeRings();
  // Lift strand 0 of ring 3 at point 5: only strand 99 (across) and strand 0 itself see it there.
  const int lifted = PointIndex(3, 5, 0);
  f->s.posZ[lifted] += 0.05f;
  f->Shade();
  double want[3], got[3];
  // At radius 0.68 the gap between strands 99 and 0 is about 0.043, so a lift of 0.05 tilts the
  // normal to a y component of about 0.76, far above the 0.1 asked for below.
  ExpectedVector(f->s, 3, 5, 99, 0, want);
  f->Vector(PointIndex(3, 5, 99), got);
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(got[c], want[c], UnitTolerance) << c;
  EXPECT_GT(std::fabs(got[1] - 0.0) + std::fabs(got[0]), 0.1) << "the lift must show";
  // Strand 98 looks at 99, which did not move.
  f->Vector(PointIndex(3, 5, 98), got);
  EXPECT_NEAR(got[2], -1.0, UnitTolerance);
  // Ring 3's root layer follows point 1, which the lift at point 5 does not touch.
  f->Vector(PointIndex(3, 0, 99), got);
  EXPECT_NEAR(got[2], -1.0, UnitTolerance);
}

TEST(ShadingTest, CoincidentNeighboursGiveNonFiniteVectorsAndThePassGoesOn) {
  auto f = std::make_unique<Fixture>();
  f->JitterFreeRings();
  // Strand 10 of ring 0 lies on strand 11 at point 4: b is zero there.
  const int on = PointIndex(0, 4, 11), moved = PointIndex(0, 4, 10);
  // Copying the floats makes the difference exactly zero. The cross product is then zero as well,
  // and normalising it divides zero by zero.
  f->s.posX[moved] = f->s.posX[on];
  f->s.posY[moved] = f->s.posY[on];
  f->s.posZ[moved] = f->s.posZ[on];
  f->Shade();
  EXPECT_FALSE(std::isfinite(f->s.shadeZ[moved]));
  // A point in another ring, at a later strand and point, still gets its proper vector.
  EXPECT_NEAR(f->s.shadeZ[PointIndex(49, 19, 99)], -1.0, UnitTolerance);
}

class NoBackEnds : public FrameBackEnds {
 public:
  MOCK_METHOD(void, PresentOpenGlFrame, (), (override));
  MOCK_METHOD(bool, BeginDirect3DFrame, (double), (override));
  MOCK_METHOD(void, DrawDirect3DStrands, (), (override));
  MOCK_METHOD(void, EndDirect3DFrame, (bool, PhaseClock *), (override));
};

TEST(DrawStrandsTest, ShadesOnlyWithPhysicsOnOrOnStepZero) {
  struct Case {
    int32_t physicsOn, stepCount;
    bool shades;
  };
  const Case cases[] = {{0, 0, true}, {0, 1, false}, {0, 250, false}, {1, 0, true}, {1, 1, true},
                        {1, 250, true}};
  std::srand(1);
  BuildInitialState(InitialHeadRadius);
  delete[] headMeshVertices;
  headMeshVertices = nullptr;
  auto fresh = std::make_unique<Fixture>();
  ComputeShadingVectors(posX, posY, posZ, fresh->s.shadeX, fresh->s.shadeY, fresh->s.shadeZ);
  testing::StrictMock<NoBackEnds> backEnds;  // api 2: neither back-end is touched
  for (const Case &c : cases) {
    // No component of a unit vector can be 7, so a value left at 7 shows that the pass did not
    // write there.
    for (float *a : {shadeX, shadeY, shadeZ})
      for (int i = 0; i < PointCount; ++i) a[i] = 7.0f;
    double spin = 0.0;
    DrawStrands(FrameView{2, c.physicsOn, c.stepCount, InitialHeadRadius, spin}, backEnds);
    // Same function and same positions as for the fresh copy, so the results can be compared bit
    // for bit.
    const bool shaded = std::memcmp(shadeX, fresh->s.shadeX, sizeof shadeX) == 0 &&
                        std::memcmp(shadeY, fresh->s.shadeY, sizeof shadeY) == 0 &&
                        std::memcmp(shadeZ, fresh->s.shadeZ, sizeof shadeZ) == 0;
    EXPECT_EQ(shaded, c.shades) << c.physicsOn << " " << c.stepCount;
    if (!c.shades) {
      // A failed comparison alone would also fit a partly written array; this samples one element
      // for the untouched fill value.
      EXPECT_EQ(shadeZ[12345], 7.0f);
    }
    // Drawing the strands leaves the spin alone; RenderFrame is what advances it.
    EXPECT_EQ(spin, 0.0);
  }
}

TEST(RenderFrameTest, Direct3DDrawsStrandsOnlyInASceneThatBegan) {
  for (bool began : {true, false}) {
    testing::StrictMock<NoBackEnds> backEnds;
    testing::InSequence order;
    // The back-end receives the angle as it was before this frame's increment.
    EXPECT_CALL(backEnds, BeginDirect3DFrame(0.25)).WillOnce(testing::Return(began));
    if (began) {
      EXPECT_CALL(backEnds, DrawDirect3DStrands());
    }
    // The end call is expected even when the scene did not begin, with the outcome passed on to
    // it.
    EXPECT_CALL(backEnds, EndDirect3DFrame(began, nullptr));
    double spin = 0.25;
    RenderFrame(FrameView{1, 0, 3, InitialHeadRadius, spin}, backEnds);
    EXPECT_EQ(spin, 0.25 + SpinIncrement);
  }
}

TEST(RenderFrameTest, AnotherInterfaceDrawsNothingButTheSpinStillAdvances) {
  for (int32_t api : {2, -1, 7}) {
    testing::StrictMock<NoBackEnds> backEnds;
    double spin = 0.0;
    for (int frame = 0; frame < 3; ++frame)
      RenderFrame(FrameView{api, 1, frame, InitialHeadRadius, spin}, backEnds);
    // Repeats the additions one by one, since an exact comparison with a product could fail on
    // rounding.
    EXPECT_EQ(spin, 0.0 + SpinIncrement + SpinIncrement + SpinIncrement) << api;
  }
}

}  // namespace
