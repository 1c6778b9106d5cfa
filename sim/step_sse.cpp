// The SSE simulation step: four strands per instruction, six passes over the store.
#include <xmmintrin.h>

#include <cstdint>
#include <cstring>

#include "sim/step.h"
#include "sim/strand_store.h"

namespace {

// Four equal lanes, loaded with one aligned MOVAPS; kept as bit patterns so the values are exact.
struct alignas(16) LaneBits {
  uint32_t lane[4];
};
// Rest length of a segment, 0.25.
constexpr LaneBits RestLengthLanes = {{0x3E800000, 0x3E800000, 0x3E800000, 0x3E800000}};
// Share of a segment's length error each of its points takes, 0.5.
constexpr LaneBits HalfShareLanes = {{0x3F000000, 0x3F000000, 0x3F000000, 0x3F000000}};
// Numerator of 1/L, and the scale of points outside the head, 1.0.
constexpr LaneBits OneLanes = {{0x3F800000, 0x3F800000, 0x3F800000, 0x3F800000}};
// Gravity added per layer: the float nearest 0.0005, one ulp above the portable step's constant.
constexpr LaneBits GravityStepLanes = {{0x3A03126F, 0x3A03126F, 0x3A03126F, 0x3A03126F}};

// Aligned 16-byte moves. Debian's mingw-w64 compiler is patched to turn every aligned vector move
// into an unaligned one (it cannot trust the stack's alignment on Windows), so there the MOVAPS
// is written out; it also traps a misaligned array instead of hiding it. Elsewhere the compiler's
// own aligned moves are MOVAPS and stay visible to the sanitizers. Against the compiler's own
// moves (MOVUPS, and loads folded into arithmetic) the written-out ones cost the Windows step
// nothing measurable in turns under Wine: 0.99 [0.90-1.07]x its speed over 40 rounds, where
// folding the single-use loads by hand left it at 1.00 [0.94-1.06]x (bench/sse_moves_bench.cpp,
// which builds the step with KELVANE_SSE_COMPILER_MOVES).
#if defined(__MINGW32__) && !defined(KELVANE_SSE_COMPILER_MOVES)
inline __m128 LoadAligned(const float *p) {
  __m128 v;
  __asm__("movaps %1, %0" : "=x"(v) : "m"(*reinterpret_cast<const __m128 *>(p)));
  return v;
}
inline void StoreAligned(float *p, __m128 v) {
  __asm__("movaps %1, %0" : "=m"(*reinterpret_cast<__m128 *>(p)) : "x"(v));
}
#else
inline __m128 LoadAligned(const float *p) { return _mm_load_ps(p); }
inline void StoreAligned(float *p, __m128 v) { _mm_store_ps(p, v); }
#endif

inline __m128 Load(const LaneBits &bits) {
  return LoadAligned(reinterpret_cast<const float *>(bits.lane));
}

constexpr int VectorsPerLayer = LayerSize / 4;  // 25

// A number of the step's arguments, taken through a general register: a partial vector move of
// it (MOVSS) would stand among the arrays' aligned moves, where none may be.
inline float ThroughRegister(const float &argument) {
  uint32_t bits;
  std::memcpy(&bits, &argument, sizeof bits);
  __asm__("" : "+r"(bits));
  float value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

// Each pass takes its arrays as restrict pointers: no array is reached through two of them in one
// pass (the velocity pass reads the positions under other names than the others).

// Pass 1: inertia and wind for X, inertia for Y; the wind goes before the velocity.
void InertiaWindPass(float *__restrict x, float *__restrict y, const float *__restrict vx,
                     const float *__restrict vy, float windStep, int first, int end) {
  const __m128 wind = _mm_set1_ps(windStep);
  for (int i = first; i < end; i += 8) {
    const __m128 x0 = _mm_add_ps(_mm_sub_ps(LoadAligned(x + i), wind), LoadAligned(vx + i));
    const __m128 x1 = _mm_add_ps(_mm_sub_ps(LoadAligned(x + i + 4), wind), LoadAligned(vx + i + 4));
    StoreAligned(x + i, x0);
    StoreAligned(x + i + 4, x1);
    const __m128 y0 = _mm_add_ps(LoadAligned(y + i), LoadAligned(vy + i));
    const __m128 y1 = _mm_add_ps(LoadAligned(y + i + 4), LoadAligned(vy + i + 4));
    StoreAligned(y + i, y0);
    StoreAligned(y + i + 4, y1);
  }
}

// Pass 2: inertia and gravity for Z; g is a running sum, added before the velocity.
void GravityPass(float *__restrict z, const float *__restrict vz, int firstRing, int endRing) {
  const __m128 gravityStep = Load(GravityStepLanes);
  for (int r = firstRing; r < endRing; ++r) {
    __m128 g = _mm_sub_ps(_mm_setzero_ps(), gravityStep);
    for (int p = 0; p < PointsPerStrand; ++p) {
      const int layer = PointIndex(r, p, 0);
      for (int v = 0; v < VectorsPerLayer; ++v) {
        const int i = layer + 4 * v;
        StoreAligned(z + i, _mm_add_ps(_mm_add_ps(LoadAligned(z + i), g), LoadAligned(vz + i)));
      }
      g = _mm_add_ps(g, gravityStep);
    }
  }
}

// Pass 3: one constraint sweep from the root outward; the roots are pinned afterwards.
void ConstraintPass(float *__restrict x, float *__restrict y, float *__restrict z, int firstRing,
                    int endRing) {
  const __m128 restLength = Load(RestLengthLanes);
  const __m128 halfShare = Load(HalfShareLanes);
  const __m128 one = Load(OneLanes);
  for (int r = firstRing; r < endRing; ++r) {
    for (int s = 0; s < SegmentsPerStrand; ++s) {
      const int layerS = PointIndex(r, s, 0);
      const int layerNext = layerS + LayerSize;
      for (int v = 0; v < VectorsPerLayer; ++v) {
        const int a = layerS + 4 * v, b = layerNext + 4 * v;
        const __m128 xa = LoadAligned(x + a), xb = LoadAligned(x + b);
        const __m128 ya = LoadAligned(y + a), yb = LoadAligned(y + b);
        const __m128 za = LoadAligned(z + a), zb = LoadAligned(z + b);
        const __m128 dX = _mm_sub_ps(xa, xb);
        const __m128 dY = _mm_sub_ps(ya, yb);
        const __m128 dZ = _mm_sub_ps(za, zb);
        __m128 lengthSquared = _mm_add_ps(_mm_mul_ps(dX, dX), _mm_mul_ps(dY, dY));
        lengthSquared = _mm_add_ps(lengthSquared, _mm_mul_ps(dZ, dZ));
        const __m128 length = _mm_sqrt_ps(lengthSquared);
        const __m128 inv = _mm_div_ps(one, length);
        const __m128 k = _mm_mul_ps(_mm_mul_ps(_mm_sub_ps(length, restLength), halfShare), inv);
        const __m128 cX = _mm_mul_ps(dX, k);
        StoreAligned(x + a, _mm_sub_ps(xa, cX));
        StoreAligned(x + b, _mm_add_ps(xb, cX));
        const __m128 cY = _mm_mul_ps(dY, k);
        StoreAligned(y + a, _mm_sub_ps(ya, cY));
        StoreAligned(y + b, _mm_add_ps(yb, cY));
        const __m128 cZ = _mm_mul_ps(dZ, k);
        StoreAligned(z + a, _mm_sub_ps(za, cZ));
        StoreAligned(z + b, _mm_add_ps(zb, cZ));
      }
    }
  }
}

// Pass 4: pin layer 0 of every ring to its roots, X and Y in one sweep, Z in a second.
void PinPass(const float *rootX, const float *rootY, const float *rootZ, float *__restrict x,
             float *__restrict y, float *__restrict z, int firstRing, int endRing) {
  for (int r = firstRing; r < endRing; ++r) {
    const int layer0 = PointIndex(r, 0, 0), root = RootIndex(r, 0);
    for (int v = 0; v < VectorsPerLayer; ++v) {
      StoreAligned(x + layer0 + 4 * v, LoadAligned(rootX + root + 4 * v));
      StoreAligned(y + layer0 + 4 * v, LoadAligned(rootY + root + 4 * v));
    }
  }
  for (int r = firstRing; r < endRing; ++r) {
    const int layer0 = PointIndex(r, 0, 0), root = RootIndex(r, 0);
    for (int v = 0; v < VectorsPerLayer; ++v)
      StoreAligned(z + layer0 + 4 * v, LoadAligned(rootZ + root + 4 * v));
  }
}

// Pass 5: points inside the head go onto its surface; no branch, every point is stored.
void PushOutPass(float *__restrict x, float *__restrict y, float *__restrict z, float headRadius,
                 int first, int end) {
  const __m128 radius = _mm_set1_ps(headRadius);
  const __m128 radiusSquared = _mm_mul_ps(radius, radius);
  const __m128 one = Load(OneLanes);
  for (int i = first; i < end; i += 4) {
    const __m128 px = LoadAligned(x + i), py = LoadAligned(y + i), pz = LoadAligned(z + i);
    __m128 t = _mm_add_ps(_mm_mul_ps(px, px), _mm_mul_ps(py, py));
    t = _mm_add_ps(t, _mm_mul_ps(pz, pz));
    // Unordered counts as inside: a NaN distance scales the point by NaN.
    const __m128 inside = _mm_cmpnle_ps(radiusSquared, t);
    const __m128 s = _mm_div_ps(radius, _mm_sqrt_ps(t));
    const __m128 scale = _mm_or_ps(_mm_and_ps(inside, s), _mm_andnot_ps(inside, one));
    StoreAligned(x + i, _mm_mul_ps(px, scale));
    StoreAligned(y + i, _mm_mul_ps(py, scale));
    StoreAligned(z + i, _mm_mul_ps(pz, scale));
  }
}

// Pass 6, one axis: velocity is this step's displacement; prev takes the position.
void VelocityPass(const float *__restrict pos, float *__restrict prev, float *__restrict vel,
                  int first, int end) {
  for (int i = first; i < end; i += 8) {
    const __m128 p0 = LoadAligned(pos + i), p1 = LoadAligned(pos + i + 4);
    const __m128 old0 = LoadAligned(prev + i), old1 = LoadAligned(prev + i + 4);
    StoreAligned(prev + i, p0);
    StoreAligned(prev + i + 4, p1);
    StoreAligned(vel + i, _mm_sub_ps(p0, old0));
    StoreAligned(vel + i + 4, _mm_sub_ps(p1, old1));
  }
}

}  // namespace

void StepSseRings(const StepArguments &a, int firstRing, int endRing) {
  const int first = PointIndex(firstRing, 0, 0), end = PointIndex(endRing, 0, 0);
  InertiaWindPass(a.posX, a.posY, a.velX, a.velY, ThroughRegister(a.windStep), first, end);
  GravityPass(a.posZ, a.velZ, firstRing, endRing);
  ConstraintPass(a.posX, a.posY, a.posZ, firstRing, endRing);
  PinPass(a.rootX, a.rootY, a.rootZ, a.posX, a.posY, a.posZ, firstRing, endRing);
  PushOutPass(a.posX, a.posY, a.posZ, ThroughRegister(a.headRadius), first, end);
  VelocityPass(a.posX, a.prevX, a.velX, first, end);
  VelocityPass(a.posY, a.prevY, a.velY, first, end);
  VelocityPass(a.posZ, a.prevZ, a.velZ, first, end);
}

void StepSse(KELVANE_STEP_PARAMETERS) {
  StepSseRings(KELVANE_STEP_ARGUMENTS, 0, RingCount);
}
