// The precision of "double" intermediates: double precision (53 bits) as the program runs them,
// also on the x87 unit of 32-bit x86, whose start-up must leave it at double precision and not at
// its extended 64 bits.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace {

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

// The portable step's way of adding a square to a sum: float(double(y) * y + t), one rounding
// to float of a double sum. For these inputs the exact sum lies 2^-59 above the midpoint between
// the floats 0x403785C2 and 0x403785C3: rounded to 53 bits it becomes that midpoint, which goes
// to the even 0x403785C2; rounded to 64 bits it keeps its excess and goes to 0x403785C3.
const uint32_t SquaredBits = 0x3FD8C0B5;  // y = 1.69338095...
const uint32_t SumBits = 0x29E00100;      // t = 9.9477718e-14, itself the float of x * x
const uint32_t AtDoublePrecision = 0x403785C2;
const uint32_t AtExtendedPrecision = 0x403785C3;

// Not inlined, so that it runs where the control word is set (the compiler does not order
// arithmetic against the control word's changes).
__attribute__((noinline)) float SquareAndAdd() {
  // volatile: computed at run time, on the unit and in the precision the program runs with.
  volatile float y = FromBits(SquaredBits), t = FromBits(SumBits);
  const float a = y, b = t;
  return float(double(a) * a + b);
}

#if defined(__i386__) && !defined(__SSE2_MATH__)
// The x87 precision-control field (bits 8 and 9 of the control word).
constexpr uint16_t PrecisionMask = 0x300, Precision53 = 0x200, Precision64 = 0x300;
uint16_t ControlWord() {
  uint16_t word;
  asm volatile("fnstcw %0" : "=m"(word) : : "memory");
  return word;
}
void SetControlWord(uint16_t word) { asm volatile("fldcw %0" : : "m"(word) : "memory"); }

// The computation tells the two precisions apart: at extended precision it gives the other float.
// (Where doubles are SSE2 doubles there is no other precision to try.)
TEST(DoubleIntermediates, AtExtendedPrecisionTheSameSumRoundsTheOtherWay) {
  const uint16_t saved = ControlWord();
  SetControlWord((saved & ~PrecisionMask) | Precision64);
  const float extended = SquareAndAdd();
  SetControlWord(saved);
  EXPECT_EQ(AtExtendedPrecision, BitsOf(extended));
}
#endif

TEST(DoubleIntermediates, RoundAtDoublePrecisionAsTheProgramStarts) {
  EXPECT_EQ(AtDoublePrecision, BitsOf(SquareAndAdd()));
#if defined(__i386__) && !defined(__SSE2_MATH__)
  EXPECT_EQ(Precision53, ControlWord() & PrecisionMask);
#endif
}

}  // namespace
