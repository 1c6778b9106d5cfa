// Reading and setting the floating-point control settings of the calling thread.
#include "sim/float_control.h"

namespace {

#if defined(__i386__)
bool HasSseRegister() {
  // The static asks the processor once; later calls reuse the answer.
  static const bool has = __builtin_cpu_supports("sse");
  return has;
}
#endif

}  // namespace

uint64_t ReadControlWord() {
#if defined(__x86_64__)
  uint32_t csr;
  asm volatile("stmxcsr %0" : "=m"(csr));
  return csr;
#elif defined(__i386__)
  uint16_t cw;
  asm volatile("fnstcw %0" : "=m"(cw));
  // Stays 0 without SSE; WriteControlWord makes the same test, so that 0 is not loaded.
  uint32_t csr = 0;
  if (HasSseRegister()) asm volatile("stmxcsr %0" : "=m"(csr));
  // The SSE half sits above the x87 word: 0x1F80 and 0x027F give 0x1F80027F, which
  // WriteControlWord splits the same way.
  return (uint64_t(csr) << 16) | cw;
#else
  return 0;
#endif
}

void WriteControlWord(uint64_t word) {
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
