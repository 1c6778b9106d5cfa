// The generator of the Windows program's run-time library (a linear congruence whose draws are
// 15 bits), which the native program links in place of the C library's rand and srand.
#pragma once

// The next draw, 0 to 32767.
int MsvcrtRand();
void MsvcrtSrand(unsigned int seed);
