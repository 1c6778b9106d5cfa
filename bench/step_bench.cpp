// Time per simulation step of each implementation this processor has, from the real start.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "sim/initial_state.h"
#include "sim/step.h"
#include "sim/strand_store.h"

namespace {

void RunStep(benchmark::State &state, StepFunction step) {
  std::srand(1);
  BuildInitialState(InitialHeadRadius);
  float wind = 0.0f;
  for (auto _ : state) {
    step(rootX, rootY, rootZ, posX, posY, posZ, prevX, prevY, prevZ, velX, velY, velZ, shadeX,
         shadeY, shadeZ, wind * 0.005f, InitialHeadRadius);
    UpdateWind(wind);
    benchmark::ClobberMemory();
  }
  state.counters["steps_per_s"] = benchmark::Counter(double(state.iterations()),
                                                     benchmark::Counter::kIsRate);
  delete[] headMeshVertices;
  headMeshVertices = nullptr;
}

void BM_StepReference(benchmark::State &state) { RunStep(state, StepReference); }
void BM_StepSse(benchmark::State &state) { RunStep(state, StepSse); }

}  // namespace

BENCHMARK(BM_StepReference)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(BM_StepSse)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
