// Every implementation of the simulation step through one table of cases, their agreement with
// the portable step, the SSE step's exact order of operations, a long run of each, and each
// split by rings over several threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "sim/cpu_probe.h"
#include "sim/initial_state.h"
#include "sim/step.h"
#include "sim/step_workers.h"
#include "sim/strand_store.h"
#include "tests/sim/renditions.h"

namespace {

using rendition::BitsOf;
using rendition::FloatArithmetic;
using rendition::FromBits;
using rendition::GravityInOrder;
using rendition::VelocityInOrder;
#if !defined(KELVANE_PROCESSOR_HAS_3DNOW)
using rendition::StepSseInOrder;
#endif

// Where the 3DNow! step is tested: a program built with KELVANE_PROCESSOR_HAS_3DNOW runs on an
// emulated processor that has it and tests only that step; one built with KELVANE_WITHOUT_3DNOW
// leaves it to such a program. Otherwise the step is tested where the processor has it.
#if defined(KELVANE_PROCESSOR_HAS_3DNOW)
constexpr bool TestPortableSteps = false, Test3DNow = true;
#elif defined(KELVANE_WITHOUT_3DNOW)
constexpr bool TestPortableSteps = true, Test3DNow = false;
#else
constexpr bool TestPortableSteps = true, Test3DNow = true;
#endif

constexpr float Radius = 2.0f;
// The portable step's gravity per point index, and the SIMD steps' increment per layer.
constexpr float ReferenceGravity = 0.00049999997f;  // 0x3A03126E
constexpr uint32_t GravityStepBits = 0x3A03126F;

// Worked example and push-out: what a few float roundings (or the refined reciprocal square
// root of 3DNow!) may change.
constexpr double WorkedExampleTolerance = 2e-6;
constexpr double PushOutTolerance = 1e-6;
// The portable step's cancelled gravity leaves the rounding of (p - 1) × G behind: up to half
// an ulp of 18 G ≈ 0.009 (4.7e-10), and what the constraint makes of it.
constexpr double GravityResidual = 2e-9;
// One step from the same state: the roundings of the two steps differ in the last bits, and the
// sweep along a folding strand amplifies them by about sqrt(2) per layer; 4e-6 × 1.5^19 ≈ 0.009.
constexpr double AgreementAtRoot = 4e-6;
constexpr double AgreementGrowthPerLayer = 1.5;
// A segment the constraint has just set, measured in double from float positions up to ~5.
constexpr double RestLengthTolerance = 2e-6;
// Points this far outside the head were not pushed out (a pushed point lies on the surface).
constexpr double PushedOutMargin = 1e-4;


struct Variant {
  const char *name;
  StepFunction step;
  uint32_t needs;    // the processor features the step runs on; 0 for the portable step
  bool simdGravity;  // a running single-precision sum of 0x3A03126F instead of (p - 1) × G
  RingStepFunction ringStep;
  int32_t kind;  // PhysicsKind
};

int LayerOf(int i) { return (i / LayerSize) % PointsPerStrand; }

// What the step adds to the Z of layer p.
__attribute__((noinline)) float RunningGravity(int p) {
  const float step = FromBits(GravityStepBits);
  float g = 0.0f - step;
  for (int layer = 0; layer < p; ++layer) g = g + step;
  return g;
}
float GravityAt(const Variant &v, int p) {
  if (!v.simdGravity) return float((p - 1) * double(ReferenceGravity));
  const FloatArithmetic inFloat;
  return RunningGravity(p);
}

// A row of the table of steps as a case.
Variant VariantOf(const StepKind &k) {
  return {k.function + 4,  // "Sse" of "StepSse"
          k.step, k.needs, k.kind != Reference, k.rings, k.kind};
}
const Variant SseVariant = VariantOf(*FindStepKind(Sse));
const Variant ThreeDNowVariant = VariantOf(*FindStepKind(ThreeDNow));

// The rows this program tests, the portable step first.
std::vector<Variant> Variants(bool withReference) {
  std::vector<Variant> v;
  for (const StepKind &k : StepTable) {
    const bool tested = k.kind == ThreeDNow ? Test3DNow : TestPortableSteps;
    if (tested && (k.kind != Reference || withReference)) v.push_back(VariantOf(k));
  }
  return v;
}

void PrintTo(const Variant &v, std::ostream *os) { *os << v.name; }

// Skips a step the processor lacks, unless this program must have it.
bool Unavailable(const Variant &v) {
  if ((ProbeCpuFeatures() & v.needs) == v.needs) return false;
#if defined(KELVANE_PROCESSOR_HAS_3DNOW)
  ADD_FAILURE() << "this program runs where the processor has " << v.name;
#endif
  return true;
}
#define SKIP_IF_UNAVAILABLE(v) \
  if (Unavailable(v)) GTEST_SKIP() << "this processor has no " << (v).name << " instructions"

// A store of our own, on the heap; `before` keeps a copy to compare with.
struct Fixture {
  std::unique_ptr<StrandStore> store = std::make_unique<StrandStore>();
  std::unique_ptr<StrandStore> before = std::make_unique<StrandStore>();
  StrandStore &s = *store;
  void Keep() { *before = s; }
  void Step(StepFunction step, float windStep, float radius) {
    step(s.rootX, s.rootY, s.rootZ, s.posX, s.posY, s.posZ, s.prevX, s.prevY, s.prevZ, s.velX,
         s.velY, s.velZ, s.shadeX, s.shadeY, s.shadeZ, windStep, radius);
  }
  StepArguments Arguments(float windStep, float radius) {
    return {s.rootX, s.rootY, s.rootZ, s.posX,   s.posY,   s.posZ,   s.prevX,  s.prevY, s.prevZ,
            s.velX,  s.velY,  s.velZ,  s.shadeX, s.shadeY, s.shadeZ, windStep, radius};
  }
  // Every strand straight along +X from its root with the given spacing; prev = pos.
  void StraightStrands(float spacing, float (*rootOf)(int r, int k, int axis)) {
    for (int r = 0; r < RingCount; ++r)
      for (int k = 0; k < StrandsPerRing; ++k) {
        const int root = RootIndex(r, k);
        s.rootX[root] = rootOf(r, k, 0);
        s.rootY[root] = rootOf(r, k, 1);
        s.rootZ[root] = rootOf(r, k, 2);
        for (int p = 0; p < PointsPerStrand; ++p) {
          const int i = PointIndex(r, p, k);
          s.posX[i] = s.prevX[i] = s.rootX[root] + spacing * p;
          s.posY[i] = s.prevY[i] = s.rootY[root];
          s.posZ[i] = s.prevZ[i] = s.rootZ[root];
        }
      }
  }
  // Velocities in Z that undo the variant's gravity: (0 + g) + -g is exactly 0.
  void CancelGravity(const Variant &v) {
    for (int i = 0; i < PointCount; ++i) s.velZ[i] = -GravityAt(v, LayerOf(i));
  }
  // Shading vectors the step must leave alone, NaNs with payloads included.
  void MarkShading() {
    for (int i = 0; i < PointCount; ++i) {
      s.shadeX[i] = FromBits(0x7FC00000u + i);
      s.shadeY[i] = float(i) * 0.5f;
      s.shadeZ[i] = -float(i);
    }
  }
};

float Length(const StrandStore &s, int a, int b) {
  const double dx = double(s.posX[a]) - s.posX[b], dy = double(s.posY[a]) - s.posY[b],
               dz = double(s.posZ[a]) - s.posZ[b];
  return float(std::sqrt(dx * dx + dy * dy + dz * dz));
}
double DistanceSquared(const float *x, const float *y, const float *z, int i) {
  return double(x[i]) * x[i] + double(y[i]) * y[i] + double(z[i]) * z[i];
}

// What holds after every step: shading untouched, prev = pos bit for bit, and layer 0 at the
// roots wherever the roots lie outside the head.
void ExpectStepInvariants(const Fixture &f, float radius) {
  const StrandStore &s = f.s, &b = *f.before;
  EXPECT_EQ(0, std::memcmp(s.shadeX, b.shadeX, sizeof s.shadeX));
  EXPECT_EQ(0, std::memcmp(s.shadeY, b.shadeY, sizeof s.shadeY));
  EXPECT_EQ(0, std::memcmp(s.shadeZ, b.shadeZ, sizeof s.shadeZ));
  EXPECT_EQ(0, std::memcmp(s.prevX, s.posX, sizeof s.posX));
  EXPECT_EQ(0, std::memcmp(s.prevY, s.posY, sizeof s.posY));
  EXPECT_EQ(0, std::memcmp(s.prevZ, s.posZ, sizeof s.posZ));
  EXPECT_EQ(0, std::memcmp(s.rootX, b.rootX, sizeof s.rootX));
  for (int r = 0; r < RingCount; ++r)
    for (int k = 0; k < StrandsPerRing; ++k) {
      const int root = RootIndex(r, k), i = PointIndex(r, 0, k);
      if (DistanceSquared(s.rootX, s.rootY, s.rootZ, root) <= double(radius) * radius) continue;
      ASSERT_EQ(BitsOf(s.rootX[root]), BitsOf(s.posX[i])) << "ring " << r << " strand " << k;
      ASSERT_EQ(BitsOf(s.rootY[root]), BitsOf(s.posY[i])) << "ring " << r << " strand " << k;
      ASSERT_EQ(BitsOf(s.rootZ[root]), BitsOf(s.posZ[i])) << "ring " << r << " strand " << k;
    }
}

// One case of the table: builds a store, runs one step of the variant, checks the result.
struct StepCase {
  const char *name;
  float windStep, radius;
  void (*build)(Fixture &f, const Variant &v);
  void (*check)(const Fixture &f, const Variant &v);
};

// Strands of segments exactly 0.25 long, far from the head: the wind moves every point but the
// pinned roots by exactly -windStep, gravity exactly as the variant adds it (cancelled here by
// the velocities), and the constraint changes nothing.
void BuildRestLengthStrands(Fixture &f, const Variant &v) {
  f.StraightStrands(0.25f, [](int r, int k, int axis) {
    return axis == 0 ? 10.0f + 0.5f * k : axis == 1 ? 10.0f * r : 0.0f;
  });
  f.CancelGravity(v);
}
// A SIMD step's Z comes back to 0 exactly only where it added the running sum bit for bit.
void CheckRestLengthStrands(const Fixture &f, const Variant &v) {
  const double residual = v.simdGravity ? 0.0 : GravityResidual;
  for (int i = 0; i < PointCount; ++i) {
    const bool root = LayerOf(i) == 0;
    const float dx = root ? 0.0f : -0.125f;
    ASSERT_EQ(f.before->posX[i] + dx, f.s.posX[i]) << i;
    ASSERT_EQ(f.before->posY[i], f.s.posY[i]) << i;
    ASSERT_LE(std::fabs(f.s.posZ[i]), residual) << i;
    ASSERT_EQ(dx, f.s.velX[i]) << i;
    ASSERT_EQ(0.0f, f.s.velY[i]) << i;
  }
}

// At rest along +X from the origin with points at 0.1 p and no head: one sweep folds the strand
// back on itself and leaves only the last segment at the rest length.
void BuildWorkedExample(Fixture &f, const Variant &v) {
  f.StraightStrands(0.1f, [](int, int, int) { return 0.0f; });
  f.CancelGravity(v);
}
void CheckWorkedExample(const Fixture &f, const Variant &) {
  const double expected[] = {0.0625, 0.43125, 0.165625, 0.3328125};
  for (int r = 0; r < RingCount; ++r)
    for (int k = 0; k < StrandsPerRing; ++k) {
      for (int p = 1; p <= 4; ++p)
        ASSERT_NEAR(expected[p - 1], f.s.posX[PointIndex(r, p, k)], WorkedExampleTolerance)
            << "ring " << r << " strand " << k << " point " << p;
      for (int p = 0; p < PointsPerStrand; ++p) {
        ASSERT_NEAR(0.0, f.s.posY[PointIndex(r, p, k)], WorkedExampleTolerance);
        ASSERT_NEAR(0.0, f.s.posZ[PointIndex(r, p, k)], WorkedExampleTolerance);
      }
      ASSERT_NEAR(RestLength, Length(f.s, PointIndex(r, 18, k), PointIndex(r, 19, k)),
                  WorkedExampleTolerance);
      ASSERT_GT(std::fabs(Length(f.s, PointIndex(r, 17, k), PointIndex(r, 18, k)) - RestLength),
                1e-3);
    }
}

// Roots at the places of the push-out's cases, paired in every combination: for the 3DNow!
// step each point of a pair is tested and moved on its own.
struct PushOutPoint {
  float x, y, z;
  bool moves;
};
const PushOutPoint PushOutPoints[] = {
    {1.0f, 0.0f, 0.0f, true},           // inside: onto (2, 0, 0)
    {0.0f, 0.0f, -1.5f, true},          // below the centre: onto (0, 0, -2)
    {0.6f, -0.8f, 1.0f, true},          // off the axes
    {2.0f, 0.0f, 0.0f, false},          // t exactly R×R
    {0.0f, -2.0f, 0.0f, false},         // t exactly R×R
    {3.0f, 1.0f, 0.0f, false},          // outside
    {0x1.fffffep0f, 0.0f, 0.0f, true},  // just inside
};
constexpr int PushOutKinds = sizeof PushOutPoints / sizeof PushOutPoints[0];
const PushOutPoint &PushOutPointOf(int k) {
  const int pair = k / 2;
  return PushOutPoints[k % 2 == 0 ? pair % PushOutKinds : (pair / PushOutKinds) % PushOutKinds];
}
void BuildPushOut(Fixture &f, const Variant &) {
  f.StraightStrands(0.25f, [](int, int k, int axis) {
    const PushOutPoint &p = PushOutPointOf(k);
    return axis == 0 ? p.x : axis == 1 ? p.y : p.z;
  });
}
void CheckPushOut(const Fixture &f, const Variant &) {
  for (int r = 0; r < RingCount; ++r)
    for (int k = 0; k < StrandsPerRing; ++k) {
      const PushOutPoint &p = PushOutPointOf(k);
      const int i = PointIndex(r, 0, k);
      if (!p.moves) {
        ASSERT_EQ(BitsOf(p.x), BitsOf(f.s.posX[i])) << "strand " << k;
        ASSERT_EQ(BitsOf(p.y), BitsOf(f.s.posY[i])) << "strand " << k;
        ASSERT_EQ(BitsOf(p.z), BitsOf(f.s.posZ[i])) << "strand " << k;
        continue;
      }
      const double scale =
          Radius / std::sqrt(double(p.x) * p.x + double(p.y) * p.y + double(p.z) * p.z);
      ASSERT_NEAR(p.x * scale, f.s.posX[i], PushOutTolerance) << "strand " << k;
      ASSERT_NEAR(p.y * scale, f.s.posY[i], PushOutTolerance) << "strand " << k;
      ASSERT_NEAR(p.z * scale, f.s.posZ[i], PushOutTolerance) << "strand " << k;
    }
}

const StepCase StepCases[] = {
    {"RestLengthStrandsMoveOnlyByWindAndGravity", 0.125f, Radius, BuildRestLengthStrands,
     CheckRestLengthStrands},
    {"ConstraintWorkedExample", 0.0f, 0.0f, BuildWorkedExample, CheckWorkedExample},
    {"PushOutMovesOnlyPointsInside", 0.0f, Radius, BuildPushOut, CheckPushOut},
};

void PrintTo(const StepCase &c, std::ostream *os) { *os << c.name; }

class StepCaseTest : public ::testing::TestWithParam<std::tuple<Variant, StepCase>> {};

TEST_P(StepCaseTest, OneStep) {
  const Variant &v = std::get<0>(GetParam());
  const StepCase &c = std::get<1>(GetParam());
  SKIP_IF_UNAVAILABLE(v);
  Fixture f;
  c.build(f, v);
  f.MarkShading();
  f.Keep();
  f.Step(v.step, c.windStep, c.radius);
  ExpectStepInvariants(f, c.radius);
  c.check(f, v);
}

INSTANTIATE_TEST_SUITE_P(Steps, StepCaseTest,
                         ::testing::Combine(::testing::ValuesIn(Variants(true)),
                                            ::testing::ValuesIn(StepCases)),
                         [](const ::testing::TestParamInfo<std::tuple<Variant, StepCase>> &info) {
                           return std::string(std::get<0>(info.param).name) + "_" +
                                  std::get<1>(info.param).name;
                         });

// The real initial state, copied into f (the global store is only the builder's workspace).
void RealInitialState(Fixture &f) {
  std::srand(1);
  BuildInitialState(InitialHeadRadius);
  delete[] headMeshVertices;
  headMeshVertices = nullptr;
  std::memset(f.store.get(), 0, sizeof(StrandStore));
  std::memcpy(f.s.rootX, rootX, sizeof rootX);
  std::memcpy(f.s.rootY, rootY, sizeof rootY);
  std::memcpy(f.s.rootZ, rootZ, sizeof rootZ);
  std::memcpy(f.s.posX, posX, sizeof posX);
  std::memcpy(f.s.posY, posY, sizeof posY);
  std::memcpy(f.s.posZ, posZ, sizeof posZ);
  std::memcpy(f.s.prevX, prevX, sizeof prevX);
  std::memcpy(f.s.prevY, prevY, sizeof prevY);
  std::memcpy(f.s.prevZ, prevZ, sizeof prevZ);
}

// The real start moved about: positions off by up to 0.05, velocities up to 0.01, in a fixed
// pseudo-random pattern that leaves the run-time library's rand() alone.
void Perturb(Fixture &f) {
  uint32_t state = 12345;
  auto next = [&state] {
    state = state * 1664525u + 1013904223u;
    return float(state >> 8) / float(1 << 24) - 0.5f;
  };
  for (int i = 0; i < PointCount; ++i) {
    f.s.posX[i] += 0.1f * next();
    f.s.posY[i] += 0.1f * next();
    f.s.posZ[i] += 0.1f * next();
    f.s.velX[i] = 0.02f * next();
    f.s.velY[i] = 0.02f * next();
    f.s.velZ[i] = 0.02f * next();
  }
}

struct StartState {
  const char *name;
  bool perturbed;
  float windStep;
};
void PrintTo(const StartState &s, std::ostream *os) { *os << s.name; }

const StartState StartStates[] = {{"RealStart", false, 0.0f}, {"PerturbedStart", true, 0.004f}};

class StepAgreementTest : public ::testing::TestWithParam<std::tuple<Variant, StartState>> {};

TEST_P(StepAgreementTest, OneStepAgreesWithTheReferenceStep) {
  const Variant &v = std::get<0>(GetParam());
  const StartState &start = std::get<1>(GetParam());
  SKIP_IF_UNAVAILABLE(v);
  Fixture simd, reference;
  RealInitialState(simd);
  if (start.perturbed) Perturb(simd);
  *reference.store = simd.s;
  simd.Step(v.step, start.windStep, InitialHeadRadius);
  reference.Step(StepReference, start.windStep, InitialHeadRadius);
  for (int p = 0; p < PointsPerStrand; ++p) {
    const double tolerance = AgreementAtRoot * std::pow(AgreementGrowthPerLayer, p);
    double worst = 0;
    for (int r = 0; r < RingCount; ++r)
      for (int k = 0; k < StrandsPerRing; ++k) {
        const int i = PointIndex(r, p, k);
        worst = std::fmax(worst, std::fabs(double(simd.s.posX[i]) - reference.s.posX[i]));
        worst = std::fmax(worst, std::fabs(double(simd.s.posY[i]) - reference.s.posY[i]));
        worst = std::fmax(worst, std::fabs(double(simd.s.posZ[i]) - reference.s.posZ[i]));
      }
    EXPECT_LE(worst, tolerance) << "layer " << p;
  }
}

INSTANTIATE_TEST_SUITE_P(Steps, StepAgreementTest,
                         ::testing::Combine(::testing::ValuesIn(Variants(false)),
                                            ::testing::ValuesIn(StartStates)),
                         [](const ::testing::TestParamInfo<std::tuple<Variant, StartState>> &info) {
                           return std::string(std::get<0>(info.param).name) + "_" +
                                  std::get<1>(info.param).name;
                         });

// Three steps of a kernel and of its scalar rendition from each start leave identical stores.
void ExpectSameStoreAsItsRendition(StepFunction kernel, StepFunction rendition) {
  for (const StartState &start : StartStates) {
    Fixture step, inOrder;
    RealInitialState(step);
    if (start.perturbed) Perturb(step);
    *inOrder.store = step.s;
    for (int n = 0; n < 3; ++n) {
      step.Step(kernel, start.windStep, InitialHeadRadius);
      {
        const FloatArithmetic inFloat;
        inOrder.Step(rendition, start.windStep, InitialHeadRadius);
      }
      ASSERT_EQ(0, std::memcmp(step.store.get(), inOrder.store.get(), sizeof(StrandStore)))
          << start.name << ", step " << n;
    }
  }
}

#if !defined(KELVANE_PROCESSOR_HAS_3DNOW)
TEST(SseStepTest, KeepsItsOrderOfSinglePrecisionOperationsExactly) {
  SKIP_IF_UNAVAILABLE(SseVariant);
  ExpectSameStoreAsItsRendition(StepSse, StepSseInOrder);
}

#endif

#if defined(KELVANE_PROCESSOR_HAS_3DNOW)
// The emulated processor rounds PFRSQRT's estimate as 1 / sqrt(a) in single precision and lets
// PFRSQIT1 and PFRCPIT2 pass their source operand through, so there the refined reciprocal
// square root is exactly this; real processors differ from it in the last bits.
float EmulatedReciprocalSqrt(float a) { return 1.0f / std::sqrt(a); }

// The 3DNow! step's operations in their order, one float at a time, as the emulator rounds them.
void StepThreeDNowInOrder(KELVANE_STEP_PARAMETERS) {
  (void)shadeX, (void)shadeY, (void)shadeZ;
  for (int i = 0; i < PointCount; ++i) posX[i] = (posX[i] - windStep) + velX[i];
  for (int i = 0; i < PointCount; ++i) posY[i] = posY[i] + velY[i];
  GravityInOrder(posZ, velZ);
  for (int r = 0; r < RingCount; ++r)
    for (int s = 0; s < SegmentsPerStrand; ++s)
      for (int k = 0; k < StrandsPerRing; ++k) {
        const int a = PointIndex(r, s, k), b = PointIndex(r, s + 1, k);
        const float dX = posX[a] - posX[b], dY = posY[a] - posY[b], dZ = posZ[a] - posZ[b];
        float lengthSquared = dX * dX + dY * dY;
        lengthSquared = lengthSquared + dZ * dZ;
        const float inv = EmulatedReciprocalSqrt(lengthSquared);
        const float length = lengthSquared * inv;
        const float c = ((length - RestLength) * HalfShare) * inv;
        const float cX = dX * c, cY = dY * c, cZ = dZ * c;
        posX[a] = posX[a] - cX;
        posY[a] = posY[a] - cY;
        posZ[a] = posZ[a] - cZ;
        posX[b] = posX[b] + cX;
        posY[b] = posY[b] + cY;
        posZ[b] = posZ[b] + cZ;
      }
  for (int r = 0; r < RingCount; ++r)
    for (int k = 0; k < StrandsPerRing; ++k) {
      posX[PointIndex(r, 0, k)] = rootX[RootIndex(r, k)];
      posY[PointIndex(r, 0, k)] = rootY[RootIndex(r, k)];
      posZ[PointIndex(r, 0, k)] = rootZ[RootIndex(r, k)];
    }
  const uint32_t radiusSquared = BitsOf(headRadius * headRadius);
  for (int i = 0; i < PointCount; ++i) {
    float t = posX[i] * posX[i] + posY[i] * posY[i];
    t = t + posZ[i] * posZ[i];
    if (BitsOf(t) >= radiusSquared) continue;
    const float scale = headRadius * EmulatedReciprocalSqrt(t);
    posX[i] = posX[i] * scale;
    posY[i] = posY[i] * scale;
    posZ[i] = posZ[i] * scale;
  }
  VelocityInOrder(posX, posY, posZ, prevX, prevY, prevZ, velX, velY, velZ);
}

TEST(ThreeDNowStepTest, UnderEmulationKeepsItsOrderOfOperationsExactly) {
  SKIP_IF_UNAVAILABLE(ThreeDNowVariant);
  ExpectSameStoreAsItsRendition(StepThreeDNow, StepThreeDNowInOrder);
}
#endif

// A whole run's worth of steps from the real start with the wind's random walk: nothing blows
// up, and the last segment of every strand that the push-out left alone is at the rest length.
constexpr int LongRunSteps = 5000;

class StepLongRunTest : public ::testing::TestWithParam<Variant> {};

TEST_P(StepLongRunTest, StaysFiniteAndKeepsTheTipSegmentsAtRestLength) {
  const Variant &v = GetParam();
  SKIP_IF_UNAVAILABLE(v);
  Fixture f;
  RealInitialState(f);
  std::srand(1);
  float wind = 0.0f;
  for (int step = 0; step < LongRunSteps; ++step) {
    f.Step(v.step, wind * 0.005f, InitialHeadRadius);
    UpdateWind(wind);
  }
  for (int i = 0; i < PointCount; ++i)
    ASSERT_TRUE(std::isfinite(f.s.posX[i]) && std::isfinite(f.s.posY[i]) &&
                std::isfinite(f.s.posZ[i]))
        << "point " << i;
  const double outside =
      (double(InitialHeadRadius) + PushedOutMargin) * (InitialHeadRadius + PushedOutMargin);
  int checked = 0;
  for (int r = 0; r < RingCount; ++r)
    for (int k = 0; k < StrandsPerRing; ++k) {
      const int a = PointIndex(r, 18, k), b = PointIndex(r, 19, k);
      if (DistanceSquared(f.s.posX, f.s.posY, f.s.posZ, a) <= outside ||
          DistanceSquared(f.s.posX, f.s.posY, f.s.posZ, b) <= outside)
        continue;
      ASSERT_NEAR(RestLength, Length(f.s, a, b), RestLengthTolerance)
          << "ring " << r << " strand " << k;
      ++checked;
    }
  EXPECT_GT(checked, StrandCount / 2);
}

INSTANTIATE_TEST_SUITE_P(Steps, StepLongRunTest, ::testing::ValuesIn(Variants(true)),
                         [](const ::testing::TestParamInfo<Variant> &info) {
                           return std::string(info.param.name);
                         });

// Split by rings over several threads, every step leaves the store bit for bit as on one
// thread; 50 threads take a ring each.
constexpr int SplitSteps = 3;
const int SplitThreadCounts[] = {1, 2, 3, 4, 7, 50};

bool SameStore(const Fixture &a, const Fixture &b) {
  return std::memcmp(a.store.get(), b.store.get(), sizeof(StrandStore)) == 0;
}
float SplitWindStep(int n) { return 0.004f * float(n) - 0.003f; }

class StepThreadsTest : public ::testing::TestWithParam<std::tuple<Variant, int>> {};

TEST_P(StepThreadsTest, SplitByRingsLeavesTheStoreBitForBitAsOneThread) {
  const Variant &v = std::get<0>(GetParam());
  const int threads = std::get<1>(GetParam());
  SKIP_IF_UNAVAILABLE(v);
  Fixture one, split;
  RealInitialState(one);
  Perturb(one);
  *split.store = one.s;
  StepWorkers workers(threads);
  ASSERT_EQ(threads, workers.Threads());
  for (int n = 0; n < SplitSteps; ++n) {
    one.Step(v.step, SplitWindStep(n), InitialHeadRadius);
    workers.Run(v.ringStep, split.Arguments(SplitWindStep(n), InitialHeadRadius));
    ASSERT_TRUE(SameStore(one, split)) << "step " << n;
  }
}

INSTANTIATE_TEST_SUITE_P(Steps, StepThreadsTest,
                         ::testing::Combine(::testing::ValuesIn(Variants(true)),
                                            ::testing::ValuesIn(SplitThreadCounts)),
                         [](const ::testing::TestParamInfo<std::tuple<Variant, int>> &info) {
                           return std::string(std::get<0>(info.param).name) + "_" +
                                  std::to_string(std::get<1>(info.param)) + "Threads";
                         });

// The rounding the steps run with, set on this thread: toward zero in the SSE control register
// (which the SSE and AVX2 steps round by), and on 32-bit x86 also single precision in the x87
// control word (as Direct3D leaves it; the portable step computes on the x87 unit there).
// Returns the previous settings for RestoreRounding.
#if defined(__x86_64__) || defined(__i386__)
constexpr bool RoundingCanBeChanged = true;
#else
constexpr bool RoundingCanBeChanged = false;
#endif
struct Rounding {
  uint32_t csr;
  uint16_t cw;
};
#if defined(__i386__)
bool HasSseRegister() { return __builtin_cpu_supports("sse"); }
#else
constexpr bool HasSseRegister() { return true; }
#endif
Rounding ChangeRounding() {
  Rounding previous = {0, 0};
#if defined(__x86_64__) || defined(__i386__)
  if (HasSseRegister()) {
    asm volatile("stmxcsr %0" : "=m"(previous.csr));
    const uint32_t towardZero = previous.csr | 0x6000;
    asm volatile("ldmxcsr %0" : : "m"(towardZero));
  }
#endif
#if defined(__i386__)
  asm volatile("fnstcw %0" : "=m"(previous.cw));
  const uint16_t single = previous.cw & ~0x300;
  asm volatile("fldcw %0" : : "m"(single));
#endif
  return previous;
}
void RestoreRounding(Rounding previous) {
#if defined(__x86_64__) || defined(__i386__)
  if (HasSseRegister()) asm volatile("ldmxcsr %0" : : "m"(previous.csr));
#endif
#if defined(__i386__)
  asm volatile("fldcw %0" : : "m"(previous.cw));
#else
  (void)previous;
#endif
}

class StepThreadsRoundingTest : public ::testing::TestWithParam<Variant> {};

TEST_P(StepThreadsRoundingTest, WorkersRoundAsTheThreadThatRunsTheStep) {
  const Variant &v = GetParam();
  SKIP_IF_UNAVAILABLE(v);
  if (!RoundingCanBeChanged) GTEST_SKIP() << "no rounding control known on this processor";
  Fixture nearest, one, split;
  RealInitialState(nearest);
  Perturb(nearest);
  *one.store = nearest.s;
  *split.store = nearest.s;
  StepWorkers workers(4);
  nearest.Step(v.step, SplitWindStep(1), InitialHeadRadius);
  const Rounding previous = ChangeRounding();
  one.Step(v.step, SplitWindStep(1), InitialHeadRadius);
  workers.Run(v.ringStep, split.Arguments(SplitWindStep(1), InitialHeadRadius));
  RestoreRounding(previous);
  ASSERT_FALSE(SameStore(nearest, one)) << "the changed rounding must show in the step";
  EXPECT_TRUE(SameStore(one, split));
}

// Where the changed settings reach the step: every step but 3DNow!'s, which has a rounding of
// its own.
std::vector<Variant> RoundingVariants() {
  std::vector<Variant> v = Variants(true);
  v.erase(std::remove_if(v.begin(), v.end(), [](const Variant &x) { return x.kind == ThreeDNow; }),
          v.end());
  return v;
}
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(StepThreadsRoundingTest);
INSTANTIATE_TEST_SUITE_P(Steps, StepThreadsRoundingTest, ::testing::ValuesIn(RoundingVariants()),
                         [](const ::testing::TestParamInfo<Variant> &info) {
                           return std::string(info.param.name);
                         });

// The dispatch with workers: each kind runs its own step split by rings, and the wind moves as
// without them, on the strand store.
void StepsOnTheStore(int32_t kind, float &wind, StepWorkers *workers) {
  std::memset(&strandStore, 0, sizeof strandStore);  // as at start: the velocities too
  std::srand(7);
  BuildInitialState(InitialHeadRadius);
  delete[] headMeshVertices;
  headMeshVertices = nullptr;
  wind = 0.75f;
  for (int n = 0; n < SplitSteps; ++n) SimulateStep(kind, wind, InitialHeadRadius, workers);
}

class SimulateStepThreadsTest : public ::testing::TestWithParam<Variant> {};

TEST_P(SimulateStepThreadsTest, WithWorkersEachKindRunsItsOwnStepSplitThenTheSameWind) {
  const Variant &v = GetParam();
  SKIP_IF_UNAVAILABLE(v);
  float windAlone = 0, windSplit = 0;
  StepsOnTheStore(v.kind, windAlone, nullptr);
  const int drawAlone = std::rand();
  const auto alone = std::make_unique<StrandStore>(strandStore);
  StepWorkers workers(4);
  StepsOnTheStore(v.kind, windSplit, &workers);
  EXPECT_EQ(drawAlone, std::rand());
  EXPECT_EQ(BitsOf(windAlone), BitsOf(windSplit));
  EXPECT_EQ(0, std::memcmp(alone.get(), &strandStore, sizeof(StrandStore)));
}

INSTANTIATE_TEST_SUITE_P(Steps, SimulateStepThreadsTest, ::testing::ValuesIn(Variants(true)),
                         [](const ::testing::TestParamInfo<Variant> &info) {
                           return std::string(info.param.name);
                         });

TEST(SimulateStepThreadsTest, WithWorkersAKindThatRunsNoStepStillMovesTheWind) {
  float windAlone = 0, windSplit = 0;
  StepsOnTheStore(3, windAlone, nullptr);
  const auto alone = std::make_unique<StrandStore>(strandStore);
  StepWorkers workers(4);
  StepsOnTheStore(3, windSplit, &workers);
  EXPECT_EQ(BitsOf(windAlone), BitsOf(windSplit));
  EXPECT_NE(BitsOf(0.75f), BitsOf(windSplit));
  EXPECT_EQ(0, std::memcmp(alone.get(), &strandStore, sizeof(StrandStore)));
}

}  // namespace
