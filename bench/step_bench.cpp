// Time per simulation step of each implementation this processor has, from the real start, and
// how many times faster than the portable step each SIMD step runs in the same run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "sim/cpu_probe.h"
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
  state.counters["steps_per_s"] =
      benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
  delete[] headMeshVertices;
  headMeshVertices = nullptr;
}

void BM_StepReference(benchmark::State &state) { RunStep(state, StepReference); }
void BM_StepSse(benchmark::State &state) { RunStep(state, StepSse); }
void BM_StepThreeDNow(benchmark::State &state) { RunStep(state, StepThreeDNow); }

// The console report, then each step's time against the portable step's.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  RatioReporter() : ConsoleReporter(OO_Tabular) {}
  void ReportRuns(const std::vector<Run> &runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run &run : runs)
      if (run.run_type == Run::RT_Iteration && !run.error_occurred)
        msPerStep[run.run_name.function_name] = run.GetAdjustedRealTime() / 1000.0;
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    const auto reference = msPerStep.find("BM_StepReference");
    for (const auto &[name, ms] : msPerStep) {
      std::printf("%-18s %8.3f ms per step", name.c_str(), ms);
      if (reference != msPerStep.end() && name != reference->first)
        std::printf(", %.2fx faster than StepReference", reference->second / ms);
      std::printf("\n");
    }
  }

 private:
  std::map<std::string, double> msPerStep;  // microsecond unit, as registered below
};

}  // namespace

BENCHMARK(BM_StepReference)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(BM_StepSse)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

int main(int argc, char **argv) {
  if (ProbeCpuFeatures() & Has3DNow)
    benchmark::RegisterBenchmark("BM_StepThreeDNow", BM_StepThreeDNow)
        ->Unit(benchmark::kMicrosecond)
        ->MinTime(1.0);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
