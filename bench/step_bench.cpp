// Time per simulation step of each implementation this processor has, from the real start, on
// one thread and split by rings over several; then, from the same run, how many times faster
// each is than the portable step and than the SSE step on one thread.
//
// A shared machine's load changes by the second, so the variants take turns: every round runs
// each of them once, in an order shuffled per round, and a ratio is taken within each round;
// the summary gives the median and the range over the rounds (--rounds=N, default 8).
#include <benchmark/benchmark.h>
#include <immintrin.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "sim/cpu_probe.h"
#include "sim/initial_state.h"
#include "sim/step.h"
#include "sim/step_workers.h"
#include "sim/strand_store.h"

namespace {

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

// The least memory traffic any step has: every position, previous position and velocity read
// and written once, eight at a time with an addition each, split by rings over the threads as the
// steps are. Its speed, and how it grows with threads, is what the machine's memory allows a step.
__attribute__((target("avx"))) void StreamRings(const StepArguments &a, int firstRing,
                                                int endRing) {
  float *const pos[3] = {a.posX, a.posY, a.posZ}, *const prev[3] = {a.prevX, a.prevY, a.prevZ},
               *const vel[3] = {a.velX, a.velY, a.velZ};
  const int first = PointIndex(firstRing, 0, 0), end = PointIndex(endRing, 0, 0);
  for (int axis = 0; axis < 3; ++axis) {
    float *__restrict p = pos[axis], *__restrict old = prev[axis], *__restrict v = vel[axis];
    for (int i = first; i < end; i += 8) {  // a ring is 250 vectors of eight
      const __m256 moved = _mm256_add_ps(_mm256_loadu_ps(p + i), _mm256_loadu_ps(v + i));
      _mm256_storeu_ps(v + i, _mm256_sub_ps(moved, _mm256_loadu_ps(old + i)));
      _mm256_storeu_ps(old + i, moved);
      _mm256_storeu_ps(p + i, moved);
    }
  }
}
void RunStream(benchmark::State &state, int threads) {
  std::srand(1);
  BuildInitialState(InitialHeadRadius);
  {
    StepWorkers workers(threads);
    const StepArguments a = StoreStepArguments(0.0f, InitialHeadRadius);
    for (auto _ : state) {
      if (threads > 1)
        workers.Run(StreamRings, a);
      else
        StreamRings(a, 0, RingCount);
      benchmark::ClobberMemory();
    }
  }
  delete[] headMeshVertices;
  headMeshVertices = nullptr;
}

// The SSE step on one thread with a short pause before every `every`-th step, the step alone
// timed: sleeping lets the processor go idle (as a thread waiting for the window system's reply
// does), spinning keeps it busy for the same time. The steps are also timed by their place after
// the pause, which shows whether a slower step follows the wait or all of them are slower. On the
// shared virtual machine of this project a sleep every 25 steps left every step 0.87 [0.82-0.92]x
// as fast, the one right after the sleep hardly slower than the others, and spinning 0.99x: a
// thread that sleeps now and then runs slower throughout there; the steps after a wait do not.
enum class Pause { Sleep, Spin };
constexpr int PauseMicroseconds = 30;
void RunPausedSteps(benchmark::State &state, Pause pause, int every) {
  using Clock = std::chrono::steady_clock;
  std::srand(1);
  BuildInitialState(InitialHeadRadius);
  float wind = 0.0f;
  // Time of the steps by their place after the pause: the first, the next four, the others.
  double sum[3] = {}, count[3] = {};
  int64_t step = 0;
  for (auto _ : state) {
    const int64_t place = step++ % every;
    if (place == 0) {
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
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    state.SetIterationTime(seconds);
    const int bucket = place == 0 ? 0 : place <= 4 ? 1 : 2;
    sum[bucket] += seconds;
    ++count[bucket];
  }
  const char *names[3] = {"first_us", "next4_us", "others_us"};
  for (int b = 0; b < 3; ++b)
    if (count[b] > 0) state.counters[names[b]] = 1e6 * sum[b] / count[b];
  delete[] headMeshVertices;
  headMeshVertices = nullptr;
}

std::string PausedName(Pause pause, int every) {
  return std::string("BM_StepSse/threads:1/") + (pause == Pause::Sleep ? "sleep_us:" : "busy_us:") +
         std::to_string(PauseMicroseconds) + "/every:" + std::to_string(every);
}

std::string Name(const StepKind &kind, int threads, int spin) {
  std::string name = std::string("BM_") + kind.function + "/threads:" + std::to_string(threads);
  if (spin != DefaultStepSpinMicroseconds) name += "/spin_us:" + std::to_string(spin);
  return name;
}

// Variants run in rounds, so a benchmark's name ends in its round; this is the name without it.
constexpr const char *RoundTag = "/round:";
std::string VariantOf(const std::string &name) { return name.substr(0, name.find(RoundTag)); }

// What the rounds gave: each variant's time per step, and ratios taken within a round, as
// median [min-max] over the rounds.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  RatioReporter() : ConsoleReporter(OO_Tabular) {}
  // The runs themselves go only to the --benchmark_out file; the console gets the summary.
  void ReportRuns(const std::vector<Run> &runs) override {
    for (const Run &run : runs) {
      if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
      const std::string name = run.run_name.function_name;
      const int round = std::atoi(name.c_str() + name.find(RoundTag) + std::strlen(RoundTag));
      msPerStep[VariantOf(name)][round] = run.GetAdjustedRealTime() / 1000.0;
      for (const auto &[counter, value] : run.counters)
        if (counter.size() > 3 && counter.compare(counter.size() - 3, 3, "_us") == 0)
          byPlace[VariantOf(name)][counter].push_back(value);
    }
  }
  void Finalize() override {
    std::printf("%-42s %22s %20s %18s\n", "median [min-max] over the rounds", "ms per step",
                "x StepReference", "x StepSse");
    for (const auto &[name, rounds] : msPerStep) {
      std::vector<double> ms;
      for (const auto &[round, value] : rounds) ms.push_back(value);
      std::printf("%-42s %22s %20s %18s\n", name.c_str(), Spread(ms, "%.3f").c_str(),
                  RatioText("BM_StepReference/threads:1", name).c_str(),
                  RatioText("BM_StepSse/threads:1", name).c_str());
    }
    Ratio("StepAvx2 against StepSse, one thread", "BM_StepSse/threads:1", "BM_StepAvx2/threads:1");
    Ratio("StepSse on 4 threads against 1", "BM_StepSse/threads:1", "BM_StepSse/threads:4");
    Ratio("StepAvx2 on 4 threads against 1", "BM_StepAvx2/threads:1", "BM_StepAvx2/threads:4");
    Ratio("StepAvx2 on 4 threads against StepSse on 1", "BM_StepSse/threads:1",
          "BM_StepAvx2/threads:4");
    Ratio("the store's least traffic (the machine's ceiling) on 4 threads against 1",
          "BM_StoreStream/threads:1", "BM_StoreStream/threads:4");
    Ratio("the store's least traffic against StepAvx2, one thread", "BM_StepAvx2/threads:1",
          "BM_StoreStream/threads:1");
    Ratio("the store's least traffic against StepAvx2, 4 threads", "BM_StepAvx2/threads:4",
          "BM_StoreStream/threads:4");
    Ratio("StepSse on 4 threads, spinning before blocking against blocking at once",
          "BM_StepSse/threads:4/spin_us:0", "BM_StepSse/threads:4");
    for (const auto &[name, counters] : byPlace) {
      std::printf("%s, us per step by place after the pause:", name.c_str());
      for (const char *place : {"first_us", "next4_us", "others_us"}) {
        const auto it = counters.find(place);
        if (it != counters.end())
          std::printf(" %.*s %s", int(std::strlen(place) - 3), place,
                      Spread(it->second, "%.0f").c_str());
      }
      std::printf("\n");
    }
    for (int every : PauseEvery) {
      const std::string sleeping = PausedName(Pause::Sleep, every);
      Ratio(("StepSse, no pause against a sleep every " + std::to_string(every)).c_str(), sleeping,
            "BM_StepSse/threads:1");
      Ratio(("StepSse, busy against sleeping every " + std::to_string(every)).c_str(), sleeping,
            PausedName(Pause::Spin, every));
    }
  }

 private:
  // "median [min-max]" of the values, each printed with `format`.
  static std::string Spread(std::vector<double> v, const char *format) {
    if (v.empty()) return "";
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    const double median = n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    char a[32], b[32], c[32], text[112];
    std::snprintf(a, sizeof a, format, median);
    std::snprintf(b, sizeof b, format, v.front());
    std::snprintf(c, sizeof c, format, v.back());
    std::snprintf(text, sizeof text, "%s [%s-%s]", a, b, c);
    return text;
  }
  // How many times faster `fast` ran than `slow`, round by round (rounds both ran in).
  std::vector<double> Ratios(const std::string &slow, const std::string &fast) const {
    std::vector<double> ratios;
    const auto s = msPerStep.find(slow), f = msPerStep.find(fast);
    if (s == msPerStep.end() || f == msPerStep.end()) return ratios;
    for (const auto &[round, ms] : f->second) {
      const auto other = s->second.find(round);
      if (other != s->second.end() && ms > 0) ratios.push_back(other->second / ms);
    }
    return ratios;
  }
  std::string RatioText(const std::string &slow, const std::string &fast) const {
    if (slow == fast) return "";
    const std::vector<double> r = Ratios(slow, fast);
    return r.empty() ? "" : Spread(r, "%.2f");
  }
  void Ratio(const char *what, const std::string &slow, const std::string &fast) {
    const std::string text = RatioText(slow, fast);
    if (!text.empty()) std::printf("%s: %sx faster\n", what, text.c_str());
  }
  std::map<std::string, std::map<int, double>> msPerStep;                     // variant, round
  std::map<std::string, std::map<std::string, std::vector<double>>> byPlace;  // over rounds
};

// Takes --rounds=N out of the arguments; 0 if it is malformed.
int TakeRounds(int &argc, char **argv) {
  int rounds = 8;
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--rounds=", 9) == 0) {
      char *end = nullptr;
      const long n = std::strtol(argv[i] + 9, &end, 10);
      rounds = (*end == '\0' && n >= 1 && n <= 1000) ? int(n) : 0;
    } else {
      argv[kept++] = argv[i];
    }
  }
  argc = kept;
  return rounds;
}

}  // namespace

int main(int argc, char **argv) {
  const int rounds = TakeRounds(argc, argv);
  if (rounds == 0) {
    std::fprintf(stderr, "step_bench: --rounds=N takes a whole number from 1 to 1000\n");
    return 1;
  }
  const uint32_t features = ProbeCpuFeatures();
  const int processors = int(std::max(1u, std::thread::hardware_concurrency()));
  struct Variant {
    std::string name;
    std::function<void(benchmark::State &)> run;
    bool timesItself;  // the step alone, not the pauses between
  };
  std::vector<Variant> variants;
  for (const StepKind &kind : StepTable) {
    if (!CanRunStep(kind, features)) continue;
    for (int threads : ThreadCounts) {
      if (threads > processors) continue;
      std::vector<int> spins = {DefaultStepSpinMicroseconds};
      if (kind.kind == Sse && threads == 4) spins.push_back(0);
      for (int spin : spins)
        variants.push_back(
            {Name(kind, threads, spin),
             [physicsKind = kind.kind, threads, spin](benchmark::State &state) {
               RunSteps(state, physicsKind, threads, spin);
             },
             false});
    }
  }
  if (CanRunAvx2Step(features))
    for (int threads : ThreadCounts)
      if (threads <= processors)
        variants.push_back({"BM_StoreStream/threads:" + std::to_string(threads),
                            [threads](benchmark::State &state) { RunStream(state, threads); },
                            false});
  if (features & HasSse)
    for (int every : PauseEvery)
      for (Pause pause : {Pause::Sleep, Pause::Spin})
        variants.push_back(
            {PausedName(pause, every),
             [pause, every](benchmark::State &state) { RunPausedSteps(state, pause, every); },
             true});
  // Registered round by round, in an order of their own each round; a fixed seed, so that two
  // runs of the benchmark take the same turns.
  std::mt19937 shuffle(27);
  for (int round = 0; round < rounds; ++round) {
    std::shuffle(variants.begin(), variants.end(), shuffle);
    for (const Variant &v : variants) {
      benchmark::internal::Benchmark *b =
          benchmark::RegisterBenchmark((v.name + RoundTag + std::to_string(round)).c_str(), v.run);
      b->Unit(benchmark::kMicrosecond)->MinTime(0.25);
      if (v.timesItself)
        b->UseManualTime();
      else
        b->UseRealTime();
    }
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
