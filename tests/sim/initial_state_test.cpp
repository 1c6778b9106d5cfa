// The initial state of the strands and the head mesh.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "sim/initial_state.h"
#include "sim/strand_store.h"

namespace {

constexpr float PiPrime = 3.141592f;
constexpr double FloatSlack = 1e-6;  // rounding of a stored float near 2

class InitialStateTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The draws the roots get, replayed from the same unseeded start.
    std::srand(1);
    for (int &d : draws) d = std::rand();
    std::srand(1);
    BuildInitialState(InitialHeadRadius);
  }
  static void TearDownTestSuite() {
    delete[] headMeshVertices;
    headMeshVertices = nullptr;
  }
  // What the jitter added to a root's coordinate: draws X, Y, Z per strand, in store order.
  static double Jitter(int r, int k, int axis) {
    return draws[3 * RootIndex(r, k) + axis] % 10000 * double(0.0001f) * double(0.1f);
  }
  // The root of the store with its jitter taken off again.
  static void Unjittered(int r, int k, double out[3]) {
    const int i = RootIndex(r, k);
    out[0] = rootX[i] - Jitter(r, k, 0);
    out[1] = rootY[i] - Jitter(r, k, 1);
    out[2] = rootZ[i] - Jitter(r, k, 2);
  }
  static int draws[3 * StrandCount];
};
int InitialStateTest::draws[3 * StrandCount];

TEST_F(InitialStateTest, EveryStrandStartsStraightAndHorizontalFromItsRoot) {
  for (int r = 0; r < RingCount; ++r) {
    for (int k = 0; k < StrandsPerRing; ++k) {
      const int root = RootIndex(r, k);
      const int first = PointIndex(r, 0, k);
      ASSERT_EQ(posX[first], rootX[root]);
      ASSERT_EQ(posY[first], rootY[root]);
      ASSERT_EQ(posZ[first], rootZ[root]);
      for (int p = 1; p < PointsPerStrand; ++p) {
        const int a = PointIndex(r, p - 1, k), b = PointIndex(r, p, k);
        ASSERT_EQ(posZ[b], rootZ[root]) << r << " " << p << " " << k;
        // 0.1 apart, radially along the unjittered direction of the strand.
        const double alpha = (k + r * 0.02) * double(PiPrime) * 0.02;
        ASSERT_NEAR(posX[b] - posX[a], 0.1 * std::cos(alpha), 1e-6) << r << " " << p << " " << k;
        ASSERT_NEAR(posY[b] - posY[a], 0.1 * std::sin(alpha), 1e-6) << r << " " << p << " " << k;
      }
    }
  }
}

TEST_F(InitialStateTest, PreviousPositionsEqualPositionsAndTheRestIsZero) {
  EXPECT_EQ(0, std::memcmp(prevX, posX, sizeof posX));
  EXPECT_EQ(0, std::memcmp(prevY, posY, sizeof posY));
  EXPECT_EQ(0, std::memcmp(prevZ, posZ, sizeof posZ));
  for (int i = 0; i < PointCount; ++i) {
    ASSERT_EQ(0.0f, velX[i]);
    ASSERT_EQ(0.0f, velY[i]);
    ASSERT_EQ(0.0f, velZ[i]);
    ASSERT_EQ(0.0f, shadeX[i]);
    ASSERT_EQ(0.0f, shadeY[i]);
    ASSERT_EQ(0.0f, shadeZ[i]);
  }
}

TEST_F(InitialStateTest, RootsLessTheirJitterLieOnTheHead) {
  for (int r = 0; r < RingCount; ++r)
    for (int k = 0; k < StrandsPerRing; ++k) {
      double u[3];
      Unjittered(r, k, u);
      ASSERT_NEAR(2.0, std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]), FloatSlack)
          << "ring " << r << " strand " << k;
    }
}

TEST_F(InitialStateTest, RingZeroStrandZeroAndRingFortyNine) {
  double u[3];
  Unjittered(0, 0, u);
  EXPECT_NEAR(0.0894204, u[0], 1e-7);
  EXPECT_NEAR(0.0, u[1], 1e-8);  // the jitter of Y alone, to its rounding
  EXPECT_NEAR(-1.998, u[2], 1e-7);
  // Point p lies 0.1·p further along +X than the root.
  for (int p = 0; p < PointsPerStrand; ++p) {
    EXPECT_NEAR(posX[PointIndex(0, p, 0)], rootX[0] + 0.1 * p, 1e-6);
    EXPECT_EQ(posY[PointIndex(0, p, 0)], rootY[0]);
  }
  // Every strand of ring 49 at the same height on the same circle.
  for (int k = 0; k < StrandsPerRing; ++k) {
    Unjittered(49, k, u);
    EXPECT_NEAR(-1.4550939, u[2], 1e-6) << "strand " << k;
    EXPECT_NEAR(1.3721159, std::hypot(u[0], u[1]), 1e-6) << "strand " << k;
  }
}

TEST_F(InitialStateTest, TheSameStartGivesTheSameStateBitForBit) {
  static StrandStore first;
  std::memcpy(&first, &strandStore, sizeof first);
  HeadMeshVertex *mesh = headMeshVertices;
  std::srand(1);
  BuildInitialState(InitialHeadRadius);
  EXPECT_EQ(0, std::memcmp(&first, &strandStore, sizeof first));
  delete[] mesh;
}

TEST(HeadMeshTest, TenBandsAndTenSegmentsMakeOneStripOf220Vertices) {
  HeadMeshVertex *v = nullptr;
  int32_t n = 0;
  BuildHeadMesh(&v, &n, 1.96f, 10, 10);
  ASSERT_EQ(220, n);
  // First vertex: the +Y pole.
  EXPECT_EQ(0.0f, v[0].x);
  EXPECT_EQ(1.96f, v[0].y);
  EXPECT_EQ(0.0f, v[0].z);
  EXPECT_EQ(0.0f, v[0].nx);
  EXPECT_EQ(1.0f, v[0].ny);
  EXPECT_EQ(0.0f, v[0].nz);
  EXPECT_EQ(0.0f, v[0].tu);
  EXPECT_EQ(0.0f, v[0].tv);
  // Second: latitude pi/10, longitude 0.
  const double lat = std::acos(-1.0) / 10;
  EXPECT_EQ(0.0f, v[1].x);
  EXPECT_NEAR(v[1].y, 1.96 * std::cos(lat), 1e-6);
  EXPECT_NEAR(v[1].z, 1.96 * std::sin(lat), 1e-6);
  EXPECT_EQ(0.0f, v[1].tu);
  EXPECT_FLOAT_EQ(0.1f, v[1].tv);
  // Every vertex on the sphere with a unit normal; the bands meet where they join.
  for (int i = 0; i < n; ++i) {
    EXPECT_NEAR(std::sqrt(v[i].x * v[i].x + v[i].y * v[i].y + v[i].z * v[i].z), 1.96, 1e-5);
    EXPECT_NEAR(std::sqrt(v[i].nx * v[i].nx + v[i].ny * v[i].ny + v[i].nz * v[i].nz), 1.0, 1e-6);
  }
  for (int band = 0; band + 1 < 10; ++band) {
    const HeadMeshVertex &last = v[band * 22 + 21], &next = v[(band + 1) * 22];
    EXPECT_NEAR(last.x, next.x, 1e-6);
    EXPECT_NEAR(last.y, next.y, 1e-6);
    EXPECT_NEAR(last.z, next.z, 1e-6);
  }
  delete[] v;
}

}  // namespace
