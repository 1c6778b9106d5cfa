// The 3DNow! simulation step: two strands per instruction in the MMX registers, seven passes.
//
// Written as inline assembly: the compiler's 3DNow! intrinsics let it carry the arithmetic out
// with SSE instead, which is not 3DNow! arithmetic and moves values between register files.
#include <cstdint>
#include <cstring>

#include "sim/step.h"
#include "sim/strand_store.h"

namespace {

// Read-only constants as bit patterns; pairs are loaded whole by MOVQ or a memory operand.
struct alignas(8) ThreeDNowConstants {
  uint32_t restLength[2];   // 0.25, rest length of a segment
  uint32_t halfShare[2];    // 0.5, share of a segment's length error each point takes
  uint32_t one[2];          // 1.0, the scale of the point of a pair that is not moved
  uint32_t gravityStep;     // the float nearest 0.0005, one ulp above the portable step's
};
constexpr ThreeDNowConstants Constants = {
    {0x3E800000, 0x3E800000}, {0x3F000000, 0x3F000000}, {0x3F800000, 0x3F800000}, 0x3A03126F};

constexpr intptr_t LayerBytes = LayerSize * sizeof(float);      // 400
constexpr intptr_t FlatIterationsPerRing = RingSize / 8;         // four pairs each
constexpr intptr_t PairsPerLayer = LayerSize / 2;               // 50
constexpr intptr_t SegmentPairsPerRing = SegmentsPerStrand * PairsPerLayer;  // 950

uint32_t Bits(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

#define KELVANE_MMX_CLOBBERS "mm0", "mm1", "mm2", "mm3", "mm4", "mm5", "mm6", "mm7", "memory", "cc"

// posX = (posX - wind) + velX: the wind goes before the velocity. Four pairs per iteration.
void InertiaWindPass(float *pos, const float *vel, uint32_t windBits, intptr_t rings) {
  intptr_t n = rings * FlatIterationsPerRing;
  asm volatile(
      "movd %k[wind], %%mm7\n\t"
      "punpckldq %%mm7, %%mm7\n\t"
      "1:\n\t"
      "movq (%[pos]), %%mm0\n\t"
      "movq 8(%[pos]), %%mm1\n\t"
      "movq 16(%[pos]), %%mm2\n\t"
      "movq 24(%[pos]), %%mm3\n\t"
      "pfsub %%mm7, %%mm0\n\t"
      "pfsub %%mm7, %%mm1\n\t"
      "pfsub %%mm7, %%mm2\n\t"
      "pfsub %%mm7, %%mm3\n\t"
      "pfadd (%[vel]), %%mm0\n\t"
      "pfadd 8(%[vel]), %%mm1\n\t"
      "pfadd 16(%[vel]), %%mm2\n\t"
      "pfadd 24(%[vel]), %%mm3\n\t"
      "movq %%mm0, (%[pos])\n\t"
      "movq %%mm1, 8(%[pos])\n\t"
      "movq %%mm2, 16(%[pos])\n\t"
      "movq %%mm3, 24(%[pos])\n\t"
      "add $32, %[pos]\n\t"
      "add $32, %[vel]\n\t"
      "dec %[n]\n\t"
      "jnz 1b\n\t"
      : [pos] "+r"(pos), [vel] "+r"(vel), [n] "+r"(n)
      : [wind] "r"(windBits)
      : KELVANE_MMX_CLOBBERS);
}

// posY = posY + velY, four pairs per iteration.
void InertiaPass(float *pos, const float *vel, intptr_t rings) {
  intptr_t n = rings * FlatIterationsPerRing;
  asm volatile(
      "1:\n\t"
      "movq (%[pos]), %%mm0\n\t"
      "movq 8(%[pos]), %%mm1\n\t"
      "movq 16(%[pos]), %%mm2\n\t"
      "movq 24(%[pos]), %%mm3\n\t"
      "pfadd (%[vel]), %%mm0\n\t"
      "pfadd 8(%[vel]), %%mm1\n\t"
      "pfadd 16(%[vel]), %%mm2\n\t"
      "pfadd 24(%[vel]), %%mm3\n\t"
      "movq %%mm0, (%[pos])\n\t"
      "movq %%mm1, 8(%[pos])\n\t"
      "movq %%mm2, 16(%[pos])\n\t"
      "movq %%mm3, 24(%[pos])\n\t"
      "add $32, %[pos]\n\t"
      "add $32, %[vel]\n\t"
      "dec %[n]\n\t"
      "jnz 1b\n\t"
      : [pos] "+r"(pos), [vel] "+r"(vel), [n] "+r"(n)
      :
      : KELVANE_MMX_CLOBBERS);
}

// posZ = (posZ + g) + velZ, g a running sum per ring from 0 - 0.0005; two pairs per iteration.
void GravityPass(float *pos, const float *vel, intptr_t rings) {
  intptr_t layers = 0, n = 0;
  asm volatile(
      "movd %[step], %%mm5\n\t"
      "punpckldq %%mm5, %%mm5\n\t"
      "1:\n\t"
      "pxor %%mm6, %%mm6\n\t"
      "pfsub %%mm5, %%mm6\n\t"
      "mov %[layerCount], %[layers]\n\t"
      "2:\n\t"
      "mov %[vectorCount], %[n]\n\t"
      "3:\n\t"
      "movq (%[pos]), %%mm0\n\t"
      "movq 8(%[pos]), %%mm1\n\t"
      "pfadd %%mm6, %%mm0\n\t"
      "pfadd %%mm6, %%mm1\n\t"
      "pfadd (%[vel]), %%mm0\n\t"
      "pfadd 8(%[vel]), %%mm1\n\t"
      "movq %%mm0, (%[pos])\n\t"
      "movq %%mm1, 8(%[pos])\n\t"
      "add $16, %[pos]\n\t"
      "add $16, %[vel]\n\t"
      "dec %[n]\n\t"
      "jnz 3b\n\t"
      "pfadd %%mm5, %%mm6\n\t"
      "dec %[layers]\n\t"
      "jnz 2b\n\t"
      "dec %[rings]\n\t"
      "jnz 1b\n\t"
      : [pos] "+r"(pos), [vel] "+r"(vel), [rings] "+r"(rings), [layers] "+r"(layers),
        [n] "+r"(n)
      : [step] "m"(Constants.gravityStep), [layerCount] "i"(PointsPerStrand),
        [vectorCount] "i"(LayerSize / 4)
      : KELVANE_MMX_CLOBBERS);
}

// One constraint sweep per ring, segment after segment, one pair of strands per iteration. The
// segments of a ring are consecutive pairs of layers, so the ring is one run of 950 iterations.
// The ring count lives in memory, so that the loop needs five general registers: 32-bit x86 has
// no more where ebp is the frame pointer and ebx the pointer of position-independent code.
void ConstraintPass(float *x, float *y, float *z, intptr_t rings) {
  intptr_t offset = 0, n = 0;
  int32_t ringsLeft = int32_t(rings);
  asm volatile(
      "1:\n\t"
      "mov %[pairCount], %[n]\n\t"
      "2:\n\t"
      "movq (%[x],%[offset]), %%mm0\n\t"
      "movq (%[y],%[offset]), %%mm1\n\t"
      "movq (%[z],%[offset]), %%mm2\n\t"
      "pfsub %c[layer](%[x],%[offset]), %%mm0\n\t"  // dX
      "pfsub %c[layer](%[y],%[offset]), %%mm1\n\t"  // dY
      "pfsub %c[layer](%[z],%[offset]), %%mm2\n\t"  // dZ
      "movq %%mm0, %%mm3\n\t"
      "pfmul %%mm0, %%mm3\n\t"
      "movq %%mm1, %%mm4\n\t"
      "pfmul %%mm1, %%mm4\n\t"
      "pfadd %%mm4, %%mm3\n\t"
      "movq %%mm2, %%mm4\n\t"
      "pfmul %%mm2, %%mm4\n\t"
      "pfadd %%mm4, %%mm3\n\t"  // L²
      // 1/sqrt of the first strand's L², refined once.
      "pfrsqrt %%mm3, %%mm4\n\t"
      "movq %%mm4, %%mm5\n\t"
      "pfmul %%mm4, %%mm5\n\t"
      "pfrsqit1 %%mm3, %%mm5\n\t"
      "pfrcpit2 %%mm4, %%mm5\n\t"
      // The second strand's, from its L² in both halves.
      "movq %%mm3, %%mm6\n\t"
      "punpckhdq %%mm6, %%mm6\n\t"
      "pfrsqrt %%mm6, %%mm4\n\t"
      "movq %%mm4, %%mm7\n\t"
      "pfmul %%mm4, %%mm7\n\t"
      "pfrsqit1 %%mm6, %%mm7\n\t"
      "pfrcpit2 %%mm4, %%mm7\n\t"
      "punpckldq %%mm7, %%mm5\n\t"  // r
      "pfmul %%mm5, %%mm3\n\t"      // L = L² r
      "pfsub %[rest], %%mm3\n\t"
      "pfmul %[half], %%mm3\n\t"
      "pfmul %%mm5, %%mm3\n\t"  // k
      "pfmul %%mm3, %%mm0\n\t"  // cX
      "pfmul %%mm3, %%mm1\n\t"  // cY
      "pfmul %%mm3, %%mm2\n\t"  // cZ
      "movq (%[x],%[offset]), %%mm4\n\t"
      "movq (%[y],%[offset]), %%mm5\n\t"
      "movq (%[z],%[offset]), %%mm6\n\t"
      "pfsub %%mm0, %%mm4\n\t"
      "pfsub %%mm1, %%mm5\n\t"
      "pfsub %%mm2, %%mm6\n\t"
      "movq %%mm4, (%[x],%[offset])\n\t"
      "movq %%mm5, (%[y],%[offset])\n\t"
      "movq %%mm6, (%[z],%[offset])\n\t"
      "movq %c[layer](%[x],%[offset]), %%mm4\n\t"
      "movq %c[layer](%[y],%[offset]), %%mm5\n\t"
      "movq %c[layer](%[z],%[offset]), %%mm6\n\t"
      "pfadd %%mm0, %%mm4\n\t"
      "pfadd %%mm1, %%mm5\n\t"
      "pfadd %%mm2, %%mm6\n\t"
      "movq %%mm4, %c[layer](%[x],%[offset])\n\t"
      "movq %%mm5, %c[layer](%[y],%[offset])\n\t"
      "movq %%mm6, %c[layer](%[z],%[offset])\n\t"
      "add $8, %[offset]\n\t"
      "dec %[n]\n\t"
      "jnz 2b\n\t"
      "add %[layer], %[offset]\n\t"  // past the tip layer to the next ring
      "decl %[rings]\n\t"
      "jnz 1b\n\t"
      : [offset] "+r"(offset), [rings] "+m"(ringsLeft), [n] "+r"(n)
      : [x] "r"(x), [y] "r"(y), [z] "r"(z), [rest] "m"(Constants.restLength),
        [half] "m"(Constants.halfShare), [layer] "i"(LayerBytes),
        [pairCount] "i"(SegmentPairsPerRing)
      : KELVANE_MMX_CLOBBERS);
}

// Layer 0 of every ring takes the ring's X and Y roots, two pairs of each per iteration.
void PinPassXY(const float *rootX, const float *rootY, float *posX, float *posY, int rings) {
  for (int r = 0; r < rings; ++r) {
    const float *rx = rootX + RootIndex(r, 0), *ry = rootY + RootIndex(r, 0);
    float *px = posX + PointIndex(r, 0, 0), *py = posY + PointIndex(r, 0, 0);
    intptr_t n = LayerSize / 4;
    asm volatile(
        "1:\n\t"
        "movq (%[rx]), %%mm0\n\t"
        "movq 8(%[rx]), %%mm1\n\t"
        "movq (%[ry]), %%mm2\n\t"
        "movq 8(%[ry]), %%mm3\n\t"
        "movq %%mm0, (%[px])\n\t"
        "movq %%mm1, 8(%[px])\n\t"
        "movq %%mm2, (%[py])\n\t"
        "movq %%mm3, 8(%[py])\n\t"
        "add $16, %[rx]\n\t"
        "add $16, %[ry]\n\t"
        "add $16, %[px]\n\t"
        "add $16, %[py]\n\t"
        "dec %[n]\n\t"
        "jnz 1b\n\t"
        : [rx] "+r"(rx), [ry] "+r"(ry), [px] "+r"(px), [py] "+r"(py), [n] "+r"(n)
        :
        : KELVANE_MMX_CLOBBERS);
  }
}

// The second sweep: layer 0 of every ring takes the ring's Z roots.
void PinPassZ(const float *rootZ, float *posZ, int rings) {
  for (int r = 0; r < rings; ++r) {
    const float *rz = rootZ + RootIndex(r, 0);
    float *pz = posZ + PointIndex(r, 0, 0);
    intptr_t n = LayerSize / 4;
    asm volatile(
        "1:\n\t"
        "movq (%[rz]), %%mm0\n\t"
        "movq 8(%[rz]), %%mm1\n\t"
        "movq %%mm0, (%[pz])\n\t"
        "movq %%mm1, 8(%[pz])\n\t"
        "add $16, %[rz]\n\t"
        "add $16, %[pz]\n\t"
        "dec %[n]\n\t"
        "jnz 1b\n\t"
        : [rz] "+r"(rz), [pz] "+r"(pz), [n] "+r"(n)
        :
        : KELVANE_MMX_CLOBBERS);
  }
}

// Points inside the head go onto its surface; each point of a pair is tested on its own by
// the unsigned order of its bit pattern, and only a point inside is computed and written.
// R, the bits of R×R and the end offset live in memory, so that the loop needs five general
// registers (see ConstraintPass).
void PushOutPass(float *x, float *y, float *z, uint32_t radiusBits, intptr_t rings) {
  intptr_t offset = 0;
  const intptr_t end = rings * RingSize * intptr_t(sizeof(float));
  uint32_t t = 0, radiusSquared = 0;
  asm volatile(
      "movd %[radius], %%mm7\n\t"  // (R, 0)
      "movq %%mm7, %%mm0\n\t"
      "pfmul %%mm7, %%mm0\n\t"
      "movd %%mm0, %[radiusSquared]\n\t"
      "1:\n\t"
      "movq (%[x],%[offset]), %%mm0\n\t"
      "movq (%[y],%[offset]), %%mm1\n\t"
      "movq (%[z],%[offset]), %%mm2\n\t"
      "movq %%mm0, %%mm3\n\t"
      "pfmul %%mm0, %%mm3\n\t"
      "movq %%mm1, %%mm4\n\t"
      "pfmul %%mm1, %%mm4\n\t"
      "pfadd %%mm4, %%mm3\n\t"
      "movq %%mm2, %%mm4\n\t"
      "pfmul %%mm2, %%mm4\n\t"
      "pfadd %%mm4, %%mm3\n\t"  // t
      "movd %%mm3, %k[t]\n\t"
      "cmp %[radiusSquared], %k[t]\n\t"
      "jae 2f\n\t"
      "pfrsqrt %%mm3, %%mm4\n\t"
      "movq %%mm4, %%mm5\n\t"
      "pfmul %%mm4, %%mm5\n\t"
      "pfrsqit1 %%mm3, %%mm5\n\t"
      "pfrcpit2 %%mm4, %%mm5\n\t"
      "pfmul %%mm7, %%mm5\n\t"     // (R r, 0)
      "punpckldq %[one], %%mm5\n\t"  // (R r, 1)
      "pfmul %%mm5, %%mm0\n\t"
      "pfmul %%mm5, %%mm1\n\t"
      "pfmul %%mm5, %%mm2\n\t"
      "movq %%mm0, (%[x],%[offset])\n\t"
      "movq %%mm1, (%[y],%[offset])\n\t"
      "movq %%mm2, (%[z],%[offset])\n\t"
      "2:\n\t"
      "punpckhdq %%mm3, %%mm3\n\t"
      "movd %%mm3, %k[t]\n\t"
      "cmp %[radiusSquared], %k[t]\n\t"
      "jae 3f\n\t"
      "pfrsqrt %%mm3, %%mm4\n\t"
      "movq %%mm4, %%mm5\n\t"
      "pfmul %%mm4, %%mm5\n\t"
      "pfrsqit1 %%mm3, %%mm5\n\t"
      "pfrcpit2 %%mm4, %%mm5\n\t"
      "pfmul %%mm7, %%mm5\n\t"  // (R r, 0)
      "movq %[one], %%mm6\n\t"
      "punpckldq %%mm5, %%mm6\n\t"  // (1, R r)
      "pfmul %%mm6, %%mm0\n\t"
      "pfmul %%mm6, %%mm1\n\t"
      "pfmul %%mm6, %%mm2\n\t"
      "movq %%mm0, (%[x],%[offset])\n\t"
      "movq %%mm1, (%[y],%[offset])\n\t"
      "movq %%mm2, (%[z],%[offset])\n\t"
      "3:\n\t"
      "add $8, %[offset]\n\t"
      "cmp %[end], %[offset]\n\t"
      "jne 1b\n\t"
      : [offset] "+r"(offset), [t] "=&r"(t), [radiusSquared] "=m"(radiusSquared)
      : [x] "r"(x), [y] "r"(y), [z] "r"(z), [radius] "m"(radiusBits), [one] "m"(Constants.one),
        [end] "m"(end)
      : KELVANE_MMX_CLOBBERS);
}

// vel = pos - old prev, prev = pos; four pairs per iteration.
void VelocityPass(const float *pos, float *prev, float *vel, intptr_t rings) {
  intptr_t n = rings * FlatIterationsPerRing;
  asm volatile(
      "1:\n\t"
      "movq (%[prev]), %%mm4\n\t"
      "movq 8(%[prev]), %%mm5\n\t"
      "movq 16(%[prev]), %%mm6\n\t"
      "movq 24(%[prev]), %%mm7\n\t"
      "movq (%[pos]), %%mm0\n\t"
      "movq 8(%[pos]), %%mm1\n\t"
      "movq 16(%[pos]), %%mm2\n\t"
      "movq 24(%[pos]), %%mm3\n\t"
      "movq %%mm0, (%[prev])\n\t"
      "movq %%mm1, 8(%[prev])\n\t"
      "movq %%mm2, 16(%[prev])\n\t"
      "movq %%mm3, 24(%[prev])\n\t"
      "pfsub %%mm4, %%mm0\n\t"
      "pfsub %%mm5, %%mm1\n\t"
      "pfsub %%mm6, %%mm2\n\t"
      "pfsub %%mm7, %%mm3\n\t"
      "movq %%mm0, (%[vel])\n\t"
      "movq %%mm1, 8(%[vel])\n\t"
      "movq %%mm2, 16(%[vel])\n\t"
      "movq %%mm3, 24(%[vel])\n\t"
      "add $32, %[pos]\n\t"
      "add $32, %[prev]\n\t"
      "add $32, %[vel]\n\t"
      "dec %[n]\n\t"
      "jnz 1b\n\t"
      : [pos] "+r"(pos), [prev] "+r"(prev), [vel] "+r"(vel), [n] "+r"(n)
      :
      : KELVANE_MMX_CLOBBERS);
}

}  // namespace

void StepThreeDNowRings(const StepArguments &a, int firstRing, int endRing) {
  const int rings = endRing - firstRing;
  if (rings <= 0) return;  // the passes' loops count down to zero
  const int point = PointIndex(firstRing, 0, 0), root = RootIndex(firstRing, 0);
  const float *const rootX = a.rootX + root, *const rootY = a.rootY + root,
                     *const rootZ = a.rootZ + root;
  float *const posX = a.posX + point, *const posY = a.posY + point, *const posZ = a.posZ + point;
  float *const prevX = a.prevX + point, *const prevY = a.prevY + point,
               *const prevZ = a.prevZ + point;
  float *const velX = a.velX + point, *const velY = a.velY + point, *const velZ = a.velZ + point;
  // The two numbers as bit patterns before the passes: a float kept in an x87 register would not
  // outlive them, the MMX registers being the x87 ones.
  const uint32_t windBits = Bits(a.windStep), radiusBits = Bits(a.headRadius);
  // The step starts and ends with the shared x87/MMX register state empty.
  asm volatile("femms" ::: KELVANE_MMX_CLOBBERS);
  InertiaWindPass(posX, velX, windBits, rings);
  InertiaPass(posY, velY, rings);
  GravityPass(posZ, velZ, rings);
  ConstraintPass(posX, posY, posZ, rings);
  PinPassXY(rootX, rootY, posX, posY, rings);
  PinPassZ(rootZ, posZ, rings);
  PushOutPass(posX, posY, posZ, radiusBits, rings);
  VelocityPass(posX, prevX, velX, rings);
  VelocityPass(posY, prevY, velY, rings);
  VelocityPass(posZ, prevZ, velZ, rings);
  asm volatile("femms" ::: KELVANE_MMX_CLOBBERS);
}

void StepThreeDNow(KELVANE_STEP_PARAMETERS) {
  StepThreeDNowRings(KELVANE_STEP_ARGUMENTS, 0, RingCount);
}
