// The Windows program's run-time generator in place of the C library's, so that the native
// program starts from the same strands and blows the same winds: the strand code calls rand()
// unseeded, and msvcrt's differs from glibc's from the first draw on.
#include <cstdlib>

#include "linux/msvcrt_rand.h"

namespace {
// msvcrt's state before the first draw: srand was never called, so the seed is 1.
unsigned int state = 1;
}  // namespace

int MsvcrtRand() {
  state = state * 214013u + 2531011u;
  return int((state >> 16) & 0x7FFF);
}

void MsvcrtSrand(unsigned int seed) { state = seed; }

// Defined in the program, these take the place of the C library's for all of its code.
extern "C" int rand() noexcept { return MsvcrtRand(); }
extern "C" void srand(unsigned int seed) noexcept { MsvcrtSrand(seed); }
