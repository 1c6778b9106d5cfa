// The AVX2 step pinned bit for bit: a scalar rendition of its operations in their order, with
// std::fma where the step fuses, run beside it from the real start (built from this run-time
// library's rand(): glibc's natively, msvcrt's under Wine) and from starts that stress it.
#include <gtest/gtest.h>
#include <immintrin.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "sim/cpu_probe.h"
#include "sim/initial_state.h"
#include "sim/step.h"
#include "sim/strand_store.h"
#include "tests/sim/renditions.h"

// The rendition's functions may use the instructions the step uses; they run only where the
// processor has them.
#define AVX2_CODE __attribute__((target("avx2,fma")))

namespace {

using rendition::BitsOf;
using rendition::FloatArithmetic;
using rendition::FromBits;

// The step's constants, written out here rather than taken from the program.
constexpr uint32_t GravityStepBits = 0x3A03126F;
constexpr float RestLengthValue = 0.25f, HalfShareValue = 0.5f, NewtonHalf = 0.5f;
constexpr int StepsCompared = 6;
// The first strand of a layer that the step carries four to a vector instead of eight.
constexpr int FourLaneStart = 96;


// a × b + c and c − a × b, each rounded once. A 32-bit build computes floats on the x87 unit,
// where std::fma is a call into the C library and a negation flips the sign of a NaN, which the
// step's fused negation keeps: there the processor's own instructions do them.
AVX2_CODE inline float Fma(float a, float b, float c) {
#if defined(__i386__)
  return _mm_cvtss_f32(_mm_fmadd_ss(_mm_set_ss(a), _mm_set_ss(b), _mm_set_ss(c)));
#else
  return std::fma(a, b, c);
#endif
}
AVX2_CODE inline float NegatedFma(float a, float b, float c) {
#if defined(__i386__)
  return _mm_cvtss_f32(_mm_fnmadd_ss(_mm_set_ss(a), _mm_set_ss(b), _mm_set_ss(c)));
#else
  return std::fma(-a, b, c);
#endif
}

// The processor's reciprocal-square-root estimate, from the instruction that carries the strand
// in the step: eight lanes for strands 0 to 95, four for 96 to 99.
AVX2_CODE float EstimateEight(float a) {
  return _mm256_cvtss_f32(_mm256_rsqrt_ps(_mm256_set1_ps(a)));
}
AVX2_CODE float EstimateFour(float a) { return _mm_cvtss_f32(_mm_rsqrt_ps(_mm_set1_ps(a))); }

// 1/sqrt(a): the estimate r0 and one Newton step, r0 + (r0 × 0.5)(1 − a r0 r0), each bracket
// fused as written.
AVX2_CODE float ReciprocalSqrt(float a, bool fourLanes) {
  const float r0 = fourLanes ? EstimateFour(a) : EstimateEight(a);
  const float error = NegatedFma(a * r0, r0, 1.0f);
  return Fma(r0 * NewtonHalf, error, r0);
}


struct Rendition {
  StrandStore &s;
  float windStep, radius;

  // Inertia, with the wind for X and the gravity for Z, both before the velocity.
  AVX2_CODE void Move(int i, float g) {
    s.posX[i] = (s.posX[i] - windStep) + s.velX[i];
    s.posY[i] = s.posY[i] + s.velY[i];
    s.posZ[i] = (s.posZ[i] + g) + s.velZ[i];
  }
  // A point that no segment moves again: pinned to its root if it is on layer 0, pushed out,
  // then its velocity.
  AVX2_CODE void Settle(int ring, int layer, int k) {
    const bool fourLanes = k >= FourLaneStart;
    const int i = PointIndex(ring, layer, k);
    if (layer == 0) {
      s.posX[i] = s.rootX[RootIndex(ring, k)];
      s.posY[i] = s.rootY[RootIndex(ring, k)];
      s.posZ[i] = s.rootZ[RootIndex(ring, k)];
    }
    const float x = s.posX[i], y = s.posY[i], z = s.posZ[i];
    const float t = Fma(z, z, Fma(y, y, x * x));
    const float inside = radius * ReciprocalSqrt(t, fourLanes);
    const float radiusSquared = radius * radius;
    const float scale = !(radiusSquared <= t) ? inside : 1.0f;
    s.posX[i] = x * scale;
    s.posY[i] = y * scale;
    s.posZ[i] = z * scale;
    s.velX[i] = s.posX[i] - s.prevX[i];
    s.velY[i] = s.posY[i] - s.prevY[i];
    s.velZ[i] = s.posZ[i] - s.prevZ[i];
    s.prevX[i] = s.posX[i];
    s.prevY[i] = s.posY[i];
    s.prevZ[i] = s.posZ[i];
  }
  // The constraint of segment `segment` of a strand: its far point moves for the first time
  // (and its near point too on segment 0), both by half the excess over the rest length.
  AVX2_CODE void Constrain(int ring, int segment, int k, float gA, float gB) {
    const bool fourLanes = k >= FourLaneStart;
    const int a = PointIndex(ring, segment, k), b = a + LayerSize;
    if (segment == 0) Move(a, gA);
    Move(b, gB);
    const float dX = s.posX[a] - s.posX[b], dY = s.posY[a] - s.posY[b], dZ = s.posZ[a] - s.posZ[b];
    const float lengthSquared = Fma(dZ, dZ, Fma(dY, dY, dX * dX));
    const float inv = ReciprocalSqrt(lengthSquared, fourLanes);
    const float excess = Fma(lengthSquared, inv, -RestLengthValue);
    const float c = (excess * HalfShareValue) * inv;
    s.posX[a] = NegatedFma(dX, c, s.posX[a]);
    s.posY[a] = NegatedFma(dY, c, s.posY[a]);
    s.posZ[a] = NegatedFma(dZ, c, s.posZ[a]);
    s.posX[b] = Fma(dX, c, s.posX[b]);
    s.posY[b] = Fma(dY, c, s.posY[b]);
    s.posZ[b] = Fma(dZ, c, s.posZ[b]);
  }
  // Ring by ring, segment by segment from the root: the constraint of every strand, then the
  // layer the segment leaves final (and the tips after the last segment). The gravity of a layer
  // is the running sum of the increment from 0 − 0.0005.
  AVX2_CODE __attribute__((noinline)) void Step() {
    const float gravityStep = FromBits(GravityStepBits);
    for (int r = 0; r < RingCount; ++r) {
      float gA = 0.0f - gravityStep;
      for (int segment = 0; segment < SegmentsPerStrand; ++segment) {
        const float gB = gA + gravityStep;
        for (int k = 0; k < StrandsPerRing; ++k) Constrain(r, segment, k, gA, gB);
        for (int k = 0; k < StrandsPerRing; ++k) Settle(r, segment, k);
        if (segment == SegmentsPerStrand - 1)
          for (int k = 0; k < StrandsPerRing; ++k) Settle(r, segment + 1, k);
        gA = gB;
      }
    }
  }
};

// Empty, or how many floats differ and the first of them.
std::string Difference(const StrandStore &got, const StrandStore &want) {
  const char *names[] = {"rootX", "rootY", "rootZ", "posX", "posY",   "posZ",   "prevX", "prevY",
                         "prevZ", "velX",  "velY",  "velZ", "shadeX", "shadeY", "shadeZ"};
  const float *g = got.rootX, *w = want.rootX;
  const int total = int(sizeof(StrandStore) / sizeof(float));
  int first = -1, differing = 0;
  for (int i = 0; i < total; ++i)
    if (BitsOf(g[i]) != BitsOf(w[i])) {
      if (first < 0) first = i;
      ++differing;
    }
  if (first < 0) return "";
  const int roots = 3 * StrandCount;
  const int array = first < roots ? first / StrandCount : 3 + (first - roots) / PointCount;
  const int i = first < roots ? first % StrandCount : (first - roots) % PointCount;
  char text[256];
  std::snprintf(text, sizeof text,
                "%d floats differ; first %s[%d] (ring %d point %d strand %d): the step %.9g "
                "(0x%08X), the rendition %.9g (0x%08X)",
                differing, names[array], i, i / RingSize, (i / LayerSize) % PointsPerStrand,
                i % LayerSize, g[first], unsigned(BitsOf(g[first])), w[first],
                unsigned(BitsOf(w[first])));
  return text;
}

// The real start from the unseeded generator, on the heap.
std::unique_ptr<StrandStore> RealStart() {
  std::srand(1);
  std::memset(&strandStore, 0, sizeof strandStore);
  BuildInitialState(InitialHeadRadius);
  delete[] headMeshVertices;
  headMeshVertices = nullptr;
  return std::make_unique<StrandStore>(strandStore);
}

// Positions off by up to 0.05 and velocities up to 0.01, in a pattern of the test's own.
void Perturb(StrandStore &s) {
  uint32_t state = 12345;
  auto next = [&state] {
    state = state * 1664525u + 1013904223u;
    return float(state >> 8) / float(1 << 24) - 0.5f;
  };
  for (int i = 0; i < PointCount; ++i) {
    s.posX[i] += 0.1f * next();
    s.posY[i] += 0.1f * next();
    s.posZ[i] += 0.1f * next();
    s.velX[i] = 0.02f * next();
    s.velY[i] = 0.02f * next();
    s.velZ[i] = 0.02f * next();
  }
}

// Points whose t is not a number, in strands of both vector widths. Where a coordinate of a point
// is NaN the constraint makes all three NaN, except at the roots, which the step copies: a root
// with one NaN coordinate gives a point whose t is NaN and whose other coordinates are numbers.
// Also a point pulled inside the head.
void PlantNaNs(StrandStore &s) {
  const float nan = std::nanf("");
  s.rootX[RootIndex(3, 10)] = nan;
  s.rootZ[RootIndex(20, 97)] = nan;
  s.rootY[RootIndex(49, 99)] = nan;
  s.posX[PointIndex(3, 7, 10)] = nan;
  s.velY[PointIndex(20, 12, 97)] = nan;
  s.posX[PointIndex(30, 9, 5)] = 0.1f;
  s.posY[PointIndex(30, 9, 5)] = 0.2f;
  s.posZ[PointIndex(30, 9, 5)] = -0.3f;
}

struct Start {
  const char *name;
  void (*change)(StrandStore &s);
  bool realWind;  // the wind's random walk from 0, as a run has it; else a fixed windStep
};
void PrintTo(const Start &s, std::ostream *os) { *os << s.name; }

const Start Starts[] = {
    {"RealStartWithTheRealWind", nullptr, true},
    {"PerturbedStart", Perturb, false},
    {"PointsWhoseTIsNotANumber", PlantNaNs, true},
};

class Avx2RenditionTest : public ::testing::TestWithParam<Start> {};

TEST_P(Avx2RenditionTest, TheStepIsItsOrderOfOperationsBitForBit) {
  if (!CanRunAvx2Step(ProbeCpuFeatures()))
    GTEST_SKIP() << "this processor or system cannot run the AVX2 step";
  const Start &start = GetParam();
  std::unique_ptr<StrandStore> step = RealStart(), rendition;
  if (start.change) start.change(*step);
  rendition = std::make_unique<StrandStore>(*step);
  float wind = 0.0f;
  std::srand(1);
  for (int n = 0; n < StepsCompared; ++n) {
    const float windStep = start.realWind ? wind * 0.005f : 0.004f;
    StrandStore &s = *step;
    StepAvx2(s.rootX, s.rootY, s.rootZ, s.posX, s.posY, s.posZ, s.prevX, s.prevY, s.prevZ, s.velX,
             s.velY, s.velZ, s.shadeX, s.shadeY, s.shadeZ, windStep, InitialHeadRadius);
    {
      const FloatArithmetic inFloat;
      Rendition{*rendition, windStep, InitialHeadRadius}.Step();
    }
    ASSERT_EQ("", Difference(*step, *rendition)) << "after step " << n;
    UpdateWind(wind);
    if (start.realWind) {
      ASSERT_NE(0.0f, wind) << "a step without wind pins nothing of it";
    }
  }
  if (start.change == PlantNaNs) {
    // The push-out scales a point whose t is NaN by NaN: no coordinate of it stays a number.
    for (const int root : {RootIndex(3, 10), RootIndex(20, 97), RootIndex(49, 99)}) {
      const int i = PointIndex(root / StrandsPerRing, 0, root % StrandsPerRing);
      EXPECT_TRUE(std::isnan(step->posX[i]) && std::isnan(step->posY[i]) &&
                  std::isnan(step->posZ[i]))
          << "root " << root;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Starts, Avx2RenditionTest, ::testing::ValuesIn(Starts),
                         [](const ::testing::TestParamInfo<Start> &info) {
                           return std::string(info.param.name);
                         });

}  // namespace
