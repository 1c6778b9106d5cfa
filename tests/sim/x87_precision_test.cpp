// The precision of "double" intermediates on the x87 unit of 32-bit x86: a program's start-up must
// leave it at double precision (53 bits), as the program runs them, and not at its extended 64.
// (Where doubles are SSE2's there is no other precision to fall into, and nothing to test.)
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace {

uint32_t BitsOf(float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  return bits;
}

// A double intermediate, stored, and what it leaves above 1 as a float. The exact sum of 1 and
// 2^-53 + 2^-80 lies 2^-80 above the midpoint between 1 and the next double, 1 + 2^-52: rounded
// to 53 bits it goes up to 1 + 2^-52 and leaves 2^-52. Rounded to 64 bits first it becomes the
// midpoint itself, which goes to the even 1 when the double is stored, and leaves 0.
const double One = 1.0;
const double Addend = 0x1.0000008p-53;  // 2^-53 + 2^-80
const uint32_t AtDoublePrecision = 0x25800000;  // 2^-52
const uint32_t AtExtendedPrecision = 0;

// Not inlined, so that it runs where the control word is set (the compiler does not order
// arithmetic against the control word's changes).
__attribute__((noinline)) float WhatTheSumLeavesAboveOne() {
  // volatile: computed at run time, on the unit and in the precision the program runs with.
  volatile double a = One, b = Addend;
  volatile double sum = a + b;
  return float(sum - a);
}

#if !defined(__i386__) || defined(__SSE2_MATH__)
#error "built only where doubles are computed on the x87 unit"
#endif

// The x87 precision-control field (bits 8 and 9 of the control word).
constexpr uint16_t PrecisionMask = 0x300, Precision53 = 0x200, Precision64 = 0x300;
uint16_t ControlWord() {
  uint16_t word;
  asm volatile("fnstcw %0" : "=m"(word) : : "memory");
  return word;
}
void SetControlWord(uint16_t word) { asm volatile("fldcw %0" : : "m"(word) : "memory"); }

// The computation tells the two precisions apart: at extended precision it gives another float.
TEST(DoubleIntermediates, AtExtendedPrecisionTheSameSumRoundsTheOtherWay) {
  const uint16_t saved = ControlWord();
  SetControlWord((saved & ~PrecisionMask) | Precision64);
  const float extended = WhatTheSumLeavesAboveOne();
  SetControlWord(saved);
  EXPECT_EQ(AtExtendedPrecision, BitsOf(extended));
}

TEST(DoubleIntermediates, RoundAtDoublePrecisionAsTheProgramStarts) {
  EXPECT_EQ(AtDoublePrecision, BitsOf(WhatTheSumLeavesAboveOne()));
  EXPECT_EQ(Precision53, ControlWord() & PrecisionMask);
}

}  // namespace
