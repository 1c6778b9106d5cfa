// Scalar renditions of the simulation, written from the formulas rather than taken from the
// program: the initial state, the portable step, the wind's random walk and the SSE step's order
// of single-precision operations. The tests pin the program's code and its known answers to them.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "sim/step.h"
#include "sim/strand_store.h"

namespace rendition {

float FromBits(uint32_t bits);
uint32_t BitsOf(float f);

// The formulas' constants, written out here rather than taken from the program.
constexpr float Radius = 2.0f;
constexpr float WindStepScale = 0.005f;
constexpr int RootDraws = 3 * StrandCount;
// The SIMD steps' gravity increment per layer, the float nearest 0.0005.
constexpr uint32_t GravityStepBits = 0x3A03126F;

// The values rand() gives from the unseeded start, drawn once; the program then draws the same
// ones from a second unseeded start. Next() walks through them in order.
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

// Roots on the rings with their jitter, X then Y then Z, and the straight strands.
void RenderInitialState(StrandStore &s, Draws &draws);
// The six phases of the portable step, point by point; a formula of several operations in
// double, rounded once.
void RenderReferenceStep(StrandStore &s, float windStep, float R);
// Parity first, then the magnitude; the increment and the damping each rounded once.
void RenderWindUpdate(float &wind, Draws &draws);

// The renditions below are single-precision arithmetic, one rounding per operation. On the x87
// unit an expression keeps its intermediates at the unit's precision (double here), so there
// they run with the unit set to single precision, which rounds every operation to float. The
// arithmetic must sit in a call that is not inlined, or the compiler may move it across the
// change of the control word.
class FloatArithmetic {
#if defined(__i386__) && !defined(__SSE_MATH__)
 public:
  FloatArithmetic() {
    asm volatile("fnstcw %0" : "=m"(saved_) : : "memory");
    const uint16_t single = saved_ & ~0x300;  // precision control 00: 24 bits
    asm volatile("fldcw %0" : : "m"(single) : "memory");
  }
  ~FloatArithmetic() { asm volatile("fldcw %0" : : "m"(saved_) : "memory"); }

 private:
  uint16_t saved_;
#else
 public:
  FloatArithmetic() {}  // float arithmetic rounds every operation here already
#endif
};

// The running gravity of the SIMD steps, added before the velocity.
void GravityInOrder(float *posZ, const float *velZ);
// The velocity pass, the same in every rendition.
void VelocityInOrder(const float *posX, const float *posY, const float *posZ, float *prevX,
                     float *prevY, float *prevZ, float *velX, float *velY, float *velZ);
// The SSE step's operations in their order, one float at a time: every product, sum, square
// root and quotient rounded to single precision on its own, as the SSE instructions round them.
// Run it under FloatArithmetic.
void StepSseInOrder(KELVANE_STEP_PARAMETERS);

}  // namespace rendition
