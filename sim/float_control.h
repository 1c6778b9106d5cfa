// The settings that decide how this thread's floating-point arithmetic rounds.
#pragma once

#include <cstdint>

// The SSE control and status register, which the SSE and AVX2 steps round by; on 32-bit x86
// also the x87 control word (in the low 16 bits), whose precision Direct3D may have lowered on
// the thread that runs the steps (the portable step computes on the x87 unit there). A 32-bit
// processor without SSE has no such register.
#if defined(__i386__)
inline bool HasSseRegister() {
  static const bool has = __builtin_cpu_supports("sse");
  return has;
}
#endif

inline uint64_t ReadControlWord() {
#if defined(__x86_64__)
  uint32_t csr;
  asm volatile("stmxcsr %0" : "=m"(csr));
  return csr;
#elif defined(__i386__)
  uint16_t cw;
  asm volatile("fnstcw %0" : "=m"(cw));
  uint32_t csr = 0;
  if (HasSseRegister()) asm volatile("stmxcsr %0" : "=m"(csr));
  return (uint64_t(csr) << 16) | cw;
#else
  return 0;
#endif
}

inline void WriteControlWord(uint64_t word) {
#if defined(__x86_64__)
  const uint32_t csr = uint32_t(word);
  asm volatile("ldmxcsr %0" : : "m"(csr));
#elif defined(__i386__)
  const uint16_t cw = uint16_t(word);
  asm volatile("fldcw %0" : : "m"(cw));
  const uint32_t csr = uint32_t(word >> 16);
  if (HasSseRegister()) asm volatile("ldmxcsr %0" : : "m"(csr));
#else
  (void)word;
#endif
}

// How the "double" intermediates of the portable step and the wind are computed on this thread
// now: "sse2" where scalar arithmetic is SSE2's, else the x87 unit's precision ("x87-53",
// "x87-24", "x87-64"), which Direct3D may have lowered to single precision.
inline const char *ArithmeticName() {
#if defined(__i386__) && !defined(__SSE2_MATH__)
  switch ((ReadControlWord() >> 8) & 3) {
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
