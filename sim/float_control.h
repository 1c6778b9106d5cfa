// The settings that decide how this thread's floating-point arithmetic rounds.
#pragma once

#include <cstdint>

// The SSE control and status register, which the SSE and AVX2 steps round by; on 32-bit x86
// also the x87 control word (in the low 16 bits), whose precision Direct3D may have lowered on
// the thread that runs the steps (the portable step computes on the x87 unit there). A 32-bit
// processor without SSE has no such register: the 32-bit program reaches it only where the
// processor has one, and only from this object of its own (float_control.cpp).
uint64_t ReadControlWord();
void WriteControlWord(uint64_t word);

// How the "double" intermediates of the portable step and the wind are computed on this thread
// now: "sse2" where scalar arithmetic is SSE2's, else the x87 unit's precision ("x87-53",
// "x87-24", "x87-64"), which Direct3D may have lowered to single precision.
inline const char *ArithmeticName() {
#if defined(__i386__) && !defined(__SSE2_MATH__)
  uint16_t cw;
  asm volatile("fnstcw %0" : "=m"(cw));
  switch ((cw >> 8) & 3) {
    case 0: return "x87-24";
    case 2: return "x87-53";
    case 3: return "x87-64";
    default: return "x87-reserved";
  }
#elif defined(__x86_64__) || defined(__SSE2_MATH__)
  return "sse2";
#else
  return "other";
#endif
}
