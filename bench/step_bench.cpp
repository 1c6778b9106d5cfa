// Time per simulation step of each implementation this processor has, from the real start, on
// one thread and split by rings over several; then, from the same run, how many times faster
// each is than the portable step and than the SSE step on one thread.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "sim/cpu_probe.h"
#include "sim/initial_state.h"
#include "sim/step.h"
#include "sim/step_workers.h"
#include "sim/strand_store.h"

namespace {

struct Kind {
  const char *name;
  int32_t physicsKind;
  bool (*available)(uint32_t features);
};
const Kind Kinds[] = {
    {"StepReference", Reference, [](uint32_t) { return true; }},
    {"StepSse", Sse, [](uint32_t f) { return (f & HasSse) != 0; }},
    {"StepThreeDNow", ThreeDNow, [](uint32_t f) { return (f & Has3DNow) != 0; }},
    {"StepAvx2", Avx2, CanRunAvx2Step},
};
const int ThreadCounts[] = {1, 2, 4, 8};
const int PauseEvery[] = {1, 25};

// One step after another as a run does them: the step, then the wind, on the main thread.
void RunSteps(benchmark::State &state, int32_t physicsKind, int threads, int spinMicroseconds) {
  std::srand(1);
  BuildInitialState(InitialHeadRadius);
  float wind = 0.0f;
  {
    StepWorkers workers(threads, spinMicroseconds);
    StepWorkers *split = threads > 1 ? &workers : nullptr;  // one thread: the step itself
    for (auto _ : state) {
      SimulateStep(physicsKind, wind, InitialHeadRadius, split);
      benchmark::ClobberMemory();
    }
  }
  state.counters["steps_per_s"] =
      benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
  delete[] headMeshVertices;
  headMeshVertices = nullptr;
}

// The SSE step on one thread with a short pause before every `every`-th step, the step alone
// timed: sleeping lets the processor go idle (as a thread waiting for the window system's reply
// does), spinning keeps it busy for the same time. A run that waits between its steps pays what
// the sleeping rows show over the plain one.
enum class Pause { Sleep, Spin };
constexpr int PauseMicroseconds = 30;
void RunPausedSteps(benchmark::State &state, Pause pause, int every) {
  using Clock = std::chrono::steady_clock;
  std::srand(1);
  BuildInitialState(InitialHeadRadius);
  float wind = 0.0f;
  int64_t step = 0;
  for (auto _ : state) {
    if (step++ % every == 0) {
      if (pause == Pause::Sleep) {
        std::this_thread::sleep_for(std::chrono::microseconds(PauseMicroseconds));
      } else {
        const auto end = Clock::now() + std::chrono::microseconds(PauseMicroseconds);
        while (Clock::now() < end) {
        }
      }
    }
    const auto start = Clock::now();
    SimulateStep(Sse, wind, InitialHeadRadius, nullptr);
    benchmark::ClobberMemory();
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
  }
  delete[] headMeshVertices;
  headMeshVertices = nullptr;
}

std::string PausedName(Pause pause, int every) {
  return std::string("BM_StepSse/threads:1/") + (pause == Pause::Sleep ? "sleep_us:" : "busy_us:") +
         std::to_string(PauseMicroseconds) + "/every:" + std::to_string(every);
}

std::string Name(const Kind &kind, int threads, int spin) {
  std::string name = std::string("BM_") + kind.name + "/threads:" + std::to_string(threads);
  if (spin != DefaultStepSpinMicroseconds) name += "/spin_us:" + std::to_string(spin);
  return name;
}

// The console report, then each step's time against the portable and the SSE step's.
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
    const double reference = Ms("BM_StepReference/threads:1");
    const double sse = Ms("BM_StepSse/threads:1");
    for (const auto &[name, ms] : msPerStep) {
      std::printf("%-34s %8.3f ms per step", name.c_str(), ms);
      if (reference > 0) std::printf(", %5.2fx StepReference", reference / ms);
      if (sse > 0) std::printf(", %5.2fx StepSse", sse / ms);
      std::printf("\n");
    }
    Ratio("StepAvx2 against StepSse, one thread", "BM_StepSse/threads:1", "BM_StepAvx2/threads:1");
    Ratio("StepSse on 4 threads against 1", "BM_StepSse/threads:1", "BM_StepSse/threads:4");
    Ratio("StepAvx2 on 4 threads against 1", "BM_StepAvx2/threads:1", "BM_StepAvx2/threads:4");
    std::string fastest;
    for (const auto &[name, ms] : msPerStep)
      if (name.size() > 10 && name.compare(name.size() - 10, 10, "/threads:4") == 0 &&
          (fastest.empty() || ms < msPerStep[fastest]))
        fastest = name;
    if (!fastest.empty())
      Ratio("fastest step on 4 threads against StepSse on 1", "BM_StepSse/threads:1", fastest);
    Ratio("StepSse on 4 threads, spinning before blocking against blocking at once",
          "BM_StepSse/threads:4/spin_us:0", "BM_StepSse/threads:4");
    for (int every : PauseEvery) {
      const std::string sleeping = PausedName(Pause::Sleep, every);
      Ratio(("StepSse, no pause against a sleep every " + std::to_string(every)).c_str(), sleeping,
            "BM_StepSse/threads:1");
      Ratio(("StepSse, busy against sleeping every " + std::to_string(every)).c_str(), sleeping,
            PausedName(Pause::Spin, every));
    }
  }

 private:
  double Ms(const std::string &name) const {
    const auto it = msPerStep.find(name);
    return it == msPerStep.end() ? 0.0 : it->second;
  }
  void Ratio(const char *what, const std::string &slow, const std::string &fast) {
    if (Ms(slow) > 0 && Ms(fast) > 0)
      std::printf("%s (%s): %.2fx faster\n", what, fast.c_str(), Ms(slow) / Ms(fast));
  }
  std::map<std::string, double> msPerStep;  // microsecond unit, as registered below
};

}  // namespace

int main(int argc, char **argv) {
  const uint32_t features = ProbeCpuFeatures();
  const int processors = int(std::max(1u, std::thread::hardware_concurrency()));
  for (const Kind &kind : Kinds) {
    if (!kind.available(features)) continue;
    for (int threads : ThreadCounts) {
      if (threads > processors) continue;
      std::vector<int> spins = {DefaultStepSpinMicroseconds};
      if (kind.physicsKind == Sse && threads == 4) spins.push_back(0);
      for (int spin : spins)
        benchmark::RegisterBenchmark(
            Name(kind, threads, spin).c_str(),
            [physicsKind = kind.physicsKind, threads, spin](benchmark::State &state) {
              RunSteps(state, physicsKind, threads, spin);
            })
            ->Unit(benchmark::kMicrosecond)
            ->MinTime(1.0)
            ->UseRealTime();
    }
  }
  if (features & HasSse) {
    for (int every : PauseEvery)
      for (Pause pause : {Pause::Sleep, Pause::Spin})
        benchmark::RegisterBenchmark(PausedName(pause, every).c_str(),
                                     [pause, every](benchmark::State &state) {
                                       RunPausedSteps(state, pause, every);
                                     })
            ->Unit(benchmark::kMicrosecond)
            ->MinTime(1.0)
            ->UseManualTime();
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
