// The AVX2 simulation step: eight strands per instruction with fused multiply-adds, the six
// phases fused into one sweep per ring from the roots to the tips.
//
// Each point still goes through inertia and wind, gravity, its two constraint segments, the
// pinning, the push-out and the velocity in that order; only the order across points changes.
// Segment s is the last to move layer s, so once the segment is done for the ring's 100 strands
// layer s is pushed out and its velocity taken. Every array then comes from memory once per step
// (layer s again from the first-level cache for the push-out).
#include <immintrin.h>

#include <cstdint>

#include "sim/step.h"
#include "sim/strand_store.h"

// Everything that takes or returns a vector is inlined: a vector passed on the stack would need
// a 32-byte aligned slot, which the Windows compiler does not provide.
#define KELVANE_INLINE inline __attribute__((always_inline))

namespace {

// Gravity added per layer: the float nearest 0.0005, the other SIMD steps' increment.
constexpr int32_t GravityStepBits = 0x3A03126F;
// Half of r0 in the Newton step for 1/sqrt(a); and 1, of that step and of the scale of points
// outside the head.
constexpr float NewtonHalf = 0.5f;  // 0x3F000000
constexpr float One = 1.0f;         // 0x3F800000

// A layer is twelve vectors of eight strands and a tail of four.
constexpr int WideStrands = 8;
constexpr int WideGroups = LayerSize / WideStrands;  // 12
constexpr int TailStart = WideGroups * WideStrands;  // 96
static_assert(LayerSize - TailStart == 4, "the tail of a layer is one vector of four");

// The same operations on eight lanes (ymm) and on four (xmm, the tail of a layer), so that
// every strand sees the same instructions whichever width carries it.
struct Eight {
  using V = __m256;
  static KELVANE_INLINE V Load(const float *p) { return _mm256_loadu_ps(p); }
  static KELVANE_INLINE void Store(float *p, V v) { _mm256_storeu_ps(p, v); }
  static KELVANE_INLINE V Set(float f) { return _mm256_set1_ps(f); }
  static KELVANE_INLINE V Add(V a, V b) { return _mm256_add_ps(a, b); }
  static KELVANE_INLINE V Sub(V a, V b) { return _mm256_sub_ps(a, b); }
  static KELVANE_INLINE V Mul(V a, V b) { return _mm256_mul_ps(a, b); }
  static KELVANE_INLINE V MulAdd(V a, V b, V c) { return _mm256_fmadd_ps(a, b, c); }      // a b + c
  static KELVANE_INLINE V MulSub(V a, V b, V c) { return _mm256_fmsub_ps(a, b, c); }      // a b - c
  static KELVANE_INLINE V NegMulAdd(V a, V b, V c) { return _mm256_fnmadd_ps(a, b, c); }  // c - a b
  static KELVANE_INLINE V RsqrtEstimate(V a) { return _mm256_rsqrt_ps(a); }
  // b where !(a <= t), also where unordered (a NaN t), else c.
  static KELVANE_INLINE V SelectNotLessEqual(V a, V t, V b, V c) {
    return _mm256_blendv_ps(c, b, _mm256_cmp_ps(a, t, _CMP_NLE_UQ));
  }
};
struct Four {
  using V = __m128;
  static KELVANE_INLINE V Load(const float *p) { return _mm_loadu_ps(p); }
  static KELVANE_INLINE void Store(float *p, V v) { _mm_storeu_ps(p, v); }
  static KELVANE_INLINE V Set(float f) { return _mm_set1_ps(f); }
  static KELVANE_INLINE V Add(V a, V b) { return _mm_add_ps(a, b); }
  static KELVANE_INLINE V Sub(V a, V b) { return _mm_sub_ps(a, b); }
  static KELVANE_INLINE V Mul(V a, V b) { return _mm_mul_ps(a, b); }
  static KELVANE_INLINE V MulAdd(V a, V b, V c) { return _mm_fmadd_ps(a, b, c); }
  static KELVANE_INLINE V MulSub(V a, V b, V c) { return _mm_fmsub_ps(a, b, c); }
  static KELVANE_INLINE V NegMulAdd(V a, V b, V c) { return _mm_fnmadd_ps(a, b, c); }
  static KELVANE_INLINE V RsqrtEstimate(V a) { return _mm_rsqrt_ps(a); }
  static KELVANE_INLINE V SelectNotLessEqual(V a, V t, V b, V c) {
    return _mm_blendv_ps(c, b, _mm_cmp_ps(a, t, _CMP_NLE_UQ));
  }
};

// The arrays and the values every column of a step shares.
struct Sweep {
  const float *rootX, *rootY, *rootZ;
  float *posX, *posY, *posZ, *prevX, *prevY, *prevZ, *velX, *velY, *velZ;
  float windStep, headRadius;
};

template <class L>
struct Point {
  typename L::V x, y, z;
};

// The approximate 1/sqrt(a) refined by one Newton step: r = r0 + (r0 / 2)(1 - a r0²).
template <class L>
KELVANE_INLINE typename L::V ReciprocalSqrt(typename L::V a, typename L::V half,
                                            typename L::V one) {
  const typename L::V r0 = L::RsqrtEstimate(a);
  const typename L::V error = L::NegMulAdd(L::Mul(a, r0), r0, one);
  return L::MulAdd(L::Mul(r0, half), error, r0);
}

// Inertia with the wind for X and the gravity for Z, added before the velocity, as the other
// SIMD steps do.
template <class L>
KELVANE_INLINE Point<L> Moved(const Sweep &w, int i, typename L::V wind, typename L::V g) {
  return {L::Add(L::Sub(L::Load(w.posX + i), wind), L::Load(w.velX + i)),
          L::Add(L::Load(w.posY + i), L::Load(w.velY + i)),
          L::Add(L::Add(L::Load(w.posZ + i), g), L::Load(w.velZ + i))};
}

// Push-out of a point whose constraint is done, then its velocity; stores all three arrays.
template <class L>
KELVANE_INLINE void Finish(const Sweep &w, int i, Point<L> p, typename L::V radius,
                           typename L::V radiusSquared, typename L::V half, typename L::V one) {
  const typename L::V t = L::MulAdd(p.z, p.z, L::MulAdd(p.y, p.y, L::Mul(p.x, p.x)));
  const typename L::V s = L::Mul(radius, ReciprocalSqrt<L>(t, half, one));
  const typename L::V scale = L::SelectNotLessEqual(radiusSquared, t, s, one);
  p.x = L::Mul(p.x, scale);
  p.y = L::Mul(p.y, scale);
  p.z = L::Mul(p.z, scale);
  const typename L::V oldX = L::Load(w.prevX + i), oldY = L::Load(w.prevY + i),
                      oldZ = L::Load(w.prevZ + i);
  L::Store(w.posX + i, p.x);
  L::Store(w.posY + i, p.y);
  L::Store(w.posZ + i, p.z);
  L::Store(w.prevX + i, p.x);
  L::Store(w.prevY + i, p.y);
  L::Store(w.prevZ + i, p.z);
  L::Store(w.velX + i, L::Sub(p.x, oldX));
  L::Store(w.velY + i, L::Sub(p.y, oldY));
  L::Store(w.velZ + i, L::Sub(p.z, oldZ));
}

// The constants of a step at one vector width.
template <class L>
struct Constants {
  typename L::V wind, restLength, halfShare, half, one, radius, radiusSquared;
  KELVANE_INLINE explicit Constants(const Sweep &w)
      : wind(L::Set(w.windStep)),
        restLength(L::Set(RestLength)),
        halfShare(L::Set(HalfShare)),
        half(L::Set(NewtonHalf)),
        one(L::Set(One)),
        radius(L::Set(w.headRadius)),
        radiusSquared(L::Mul(radius, radius)) {}
};

// The constraint of segment `segment` of the strands from `strand` on (eight or four of them)
// in ring `ring`: layer segment + 1 is moved here for the first time (and layer 0 with segment
// 0). gA and gB are the gravity of the two layers. Both layers are stored; layer `segment` is
// not moved again, and on segment 0 the pinning replaces it.
template <class L, bool first>
KELVANE_INLINE void Constrain(const Sweep &w, const Constants<L> &c, int ring, int segment,
                              int strand, typename L::V gA, typename L::V gB) {
  using V = typename L::V;
  const int a = PointIndex(ring, segment, strand), b = a + LayerSize;
  Point<L> pa;
  if (first)
    pa = Moved<L>(w, a, c.wind, gA);
  else
    pa = {L::Load(w.posX + a), L::Load(w.posY + a), L::Load(w.posZ + a)};
  Point<L> pb = Moved<L>(w, b, c.wind, gB);

  // Both ends move by half the excess over the rest length.
  const V dX = L::Sub(pa.x, pb.x), dY = L::Sub(pa.y, pb.y), dZ = L::Sub(pa.z, pb.z);
  const V lengthSquared = L::MulAdd(dZ, dZ, L::MulAdd(dY, dY, L::Mul(dX, dX)));
  const V inv = ReciprocalSqrt<L>(lengthSquared, c.half, c.one);
  const V excess = L::MulSub(lengthSquared, inv, c.restLength);  // L - 0.25
  const V k = L::Mul(L::Mul(excess, c.halfShare), inv);
  if (!first) {
    L::Store(w.posX + a, L::NegMulAdd(dX, k, pa.x));
    L::Store(w.posY + a, L::NegMulAdd(dY, k, pa.y));
    L::Store(w.posZ + a, L::NegMulAdd(dZ, k, pa.z));
  }
  L::Store(w.posX + b, L::MulAdd(dX, k, pb.x));
  L::Store(w.posY + b, L::MulAdd(dY, k, pb.y));
  L::Store(w.posZ + b, L::MulAdd(dZ, k, pb.z));
}

// Layer `layer` of the same strands once no segment moves it again: pinned to the roots if it is
// layer 0, then pushed out, and its velocity taken.
template <class L, bool first>
KELVANE_INLINE void Settle(const Sweep &w, const Constants<L> &c, int ring, int layer, int strand) {
  const int i = PointIndex(ring, layer, strand);
  Point<L> p;
  if (first) {
    const int root = RootIndex(ring, strand);
    p = {L::Load(w.rootX + root), L::Load(w.rootY + root), L::Load(w.rootZ + root)};
  } else {
    p = {L::Load(w.posX + i), L::Load(w.posY + i), L::Load(w.posZ + i)};
  }
  Finish<L>(w, i, p, c.radius, c.radiusSquared, c.half, c.one);
}

// Segment `segment` of every strand of ring `ring`: the constraint of every vector, then the
// layers it leaves final. The two sweeps keep each vector's chain of dependent operations short,
// so that many vectors are in flight at once.
template <bool first, bool last>
KELVANE_INLINE void Segment(const Sweep &w, const Constants<Eight> &c8, const Constants<Four> &c4,
                            int ring, int segment, __m256 gA, __m256 gB) {
  for (int group = 0; group < WideGroups; ++group)
    Constrain<Eight, first>(w, c8, ring, segment, group * WideStrands, gA, gB);
  Constrain<Four, first>(w, c4, ring, segment, TailStart, _mm256_castps256_ps128(gA),
                         _mm256_castps256_ps128(gB));
  for (int group = 0; group < WideGroups; ++group)
    Settle<Eight, first>(w, c8, ring, segment, group * WideStrands);
  Settle<Four, first>(w, c4, ring, segment, TailStart);
  if (last) {
    for (int group = 0; group < WideGroups; ++group)
      Settle<Eight, false>(w, c8, ring, segment + 1, group * WideStrands);
    Settle<Four, false>(w, c4, ring, segment + 1, TailStart);
  }
}

}  // namespace

void StepAvx2Rings(const StepArguments &a, int firstRing, int endRing) {
  const Sweep w = {a.rootX, a.rootY, a.rootZ, a.posX, a.posY, a.posZ,     a.prevX,
                   a.prevY, a.prevZ, a.velX,  a.velY, a.velZ, a.windStep, a.headRadius};
  const __m256 gravityStep = _mm256_castsi256_ps(_mm256_set1_epi32(GravityStepBits));
  const Constants<Eight> c8(w);
  const Constants<Four> c4(w);
  for (int r = firstRing; r < endRing; ++r) {
    // The running gravity of layers s and s + 1, from 0 - 0.0005 at layer 0.
    __m256 gA = _mm256_sub_ps(_mm256_setzero_ps(), gravityStep);
    for (int s = 0; s < SegmentsPerStrand; ++s) {
      const __m256 gB = _mm256_add_ps(gA, gravityStep);
      if (s == 0)
        Segment<true, false>(w, c8, c4, r, s, gA, gB);
      else if (s < SegmentsPerStrand - 1)
        Segment<false, false>(w, c8, c4, r, s, gA, gB);
      else
        Segment<false, true>(w, c8, c4, r, s, gA, gB);
      gA = gB;
    }
  }
}

void StepAvx2(KELVANE_STEP_PARAMETERS) {
  StepAvx2Rings(KELVANE_STEP_ARGUMENTS, 0, RingCount);
}
