// Worker threads that split each simulation step by rings, for the whole of a run.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "sim/step.h"
#include "sim/strand_store.h"

// The arguments of one step, as every step takes them.
struct StepArguments {
  const float *rootX, *rootY, *rootZ;
  float *posX, *posY, *posZ, *prevX, *prevY, *prevZ, *velX, *velY, *velZ;
  const float *shadeX, *shadeY, *shadeZ;
  float windStep, headRadius;
};

// Ring ranges of a step split into `parts` (1..RingCount): part i gets rings
// [RingSplit(i, parts), RingSplit(i + 1, parts)), the sizes differing by one at most.
constexpr int RingSplit(int part, int parts) { return part * RingCount / parts; }

// Up to this many threads share a step; a ring is the smallest share.
constexpr int MaxStepThreads = RingCount;

// How long a worker that has finished its share waits for the next step before it blocks, in
// microseconds: long enough to span the main thread's work between two steps of a run.
constexpr int DefaultStepSpinMicroseconds = 200;

// `threads` threads in all step together: the thread that calls Run takes the first share, and
// threads - 1 workers started here take the others. Between steps the workers wait a short
// while and then block on a condition variable, so an idle run costs no processor time.
class StepWorkers {
 public:
  // threads: 1..MaxStepThreads (clamped). spinMicroseconds: see DefaultStepSpinMicroseconds;
  // 0 blocks at once.
  explicit StepWorkers(int threads, int spinMicroseconds = DefaultStepSpinMicroseconds);
  ~StepWorkers();
  StepWorkers(const StepWorkers &) = delete;
  StepWorkers &operator=(const StepWorkers &) = delete;

  int Threads() const { return threadCount; }

  // Runs `step` over all rings, split among the threads, and returns when every share is done.
  // The workers compute with this thread's floating-point control settings. Not reentrant:
  // one thread runs the steps.
  void Run(RingStepFunction step, const StepArguments &arguments);

 private:
  void Work(int part);
  void RunShare(int part);

  const int threadCount;
  const int spinMicroseconds;
  std::vector<std::thread> workers;

  // The step being run; written by Run before `generation` moves on.
  RingStepFunction step = nullptr;
  StepArguments arguments{};
  uint32_t controlWord = 0;  // the floating-point control settings of Run's thread

  std::atomic<uint32_t> generation{0};  // counts steps handed out; workers wait for a change
  std::atomic<int> pending{0};          // worker shares of this step not yet done
  std::atomic<bool> stopping{false};
  std::atomic<int> sleepingWorkers{0};
  std::atomic<bool> runnerSleeping{false};
  std::mutex mutex;
  std::condition_variable stepReady;  // workers block here between steps
  std::condition_variable stepDone;   // Run blocks here when the workers are slow to finish
};
