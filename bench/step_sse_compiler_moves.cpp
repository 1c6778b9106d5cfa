// The SSE step with the Windows compiler's own vector moves (MOVUPS where it does not fold a
// load), under other names, for sse_moves_bench.
#define KELVANE_SSE_COMPILER_MOVES
#define StepSseRings StepSseRingsCompilerMoves
#define StepSse StepSseCompilerMoves
#include "sim/step_sse.cpp"
