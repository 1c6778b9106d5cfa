// The Windows SSE step with its aligned moves written out against the same step with the
// compiler's own moves, taking turns in one process: what the written-out moves cost.
// Usage: sse_moves_bench [ROUNDS]   (default 10; about 0.6 s a round)
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "sim/initial_state.h"
#include "sim/step.h"
#include "sim/strand_store.h"

void StepSseRingsCompilerMoves(const StepArguments &arguments, int firstRing, int endRing);

namespace {

struct Variant {
  const char *name;
  RingStepFunction step;
};
const Variant Variants[] = {
    {"written-out aligned moves (the program's)", StepSseRings},
    {"the compiler's moves", StepSseRingsCompilerMoves},
};
constexpr int VariantCount = sizeof Variants / sizeof Variants[0];
constexpr double SecondsPerTurn = 0.3;

double Now() {
  LARGE_INTEGER now, frequency;
  QueryPerformanceCounter(&now);
  QueryPerformanceFrequency(&frequency);
  return double(now.QuadPart) / double(frequency.QuadPart);
}

// Milliseconds per step of one variant from the real start, as a run steps it.
double MsPerStep(RingStepFunction step) {
  std::srand(1);
  BuildInitialState(InitialHeadRadius);
  delete[] headMeshVertices;
  headMeshVertices = nullptr;
  float wind = 0.0f;
  int steps = 0;
  const double start = Now();
  double now = start;
  while (now - start < SecondsPerTurn) {
    step(StoreStepArguments(wind * 0.005f, InitialHeadRadius), 0, RingCount);
    UpdateWind(wind);
    ++steps;
    now = Now();
  }
  return (now - start) * 1000.0 / steps;
}

std::string Spread(std::vector<double> v, const char *format) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  const double median = n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
  char text[128];
  std::string f = std::string(format) + " [" + format + "-" + format + "]";
  std::snprintf(text, sizeof text, f.c_str(), median, v.front(), v.back());
  return text;
}

}  // namespace

int main(int argc, char **argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 10;
  if (rounds < 1) {
    std::fprintf(stderr, "usage: sse_moves_bench [ROUNDS]\n");
    return 2;
  }
  std::vector<std::vector<double>> ms(VariantCount);
  for (int round = 0; round < rounds; ++round)
    for (int k = 0; k < VariantCount; ++k) {
      const int v = (k + round) % VariantCount;  // the order turns each round
      ms[v].push_back(MsPerStep(Variants[v].step));
    }
  std::printf("ms per step, median [min-max] over %d rounds:\n", rounds);
  for (int v = 0; v < VariantCount; ++v)
    std::printf("  %-44s %s\n", Variants[v].name, Spread(ms[v], "%.4f").c_str());
  for (int v = 1; v < VariantCount; ++v) {
    std::vector<double> ratios;
    for (int round = 0; round < rounds; ++round) ratios.push_back(ms[v][round] / ms[0][round]);
    std::printf("the program's step against %s, round by round: %sx faster\n", Variants[v].name,
                Spread(ratios, "%.3f").c_str());
  }
  return 0;
}
