// Worker threads that split each simulation step by rings, for the whole of a run.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sim/step.h"
#include "sim/strand_store.h"

// Ring ranges of a step split into `parts` (1..RingCount): part i gets rings
// [RingSplit(i, parts), RingSplit(i + 1, parts)), the sizes differing by one at most.
constexpr int RingSplit(int part, int parts) { return part * RingCount / parts; }

// Up to this many threads share a step; a ring is the smallest share.
constexpr int MaxStepThreads = RingCount;

// How long a thread that has run out of rings waits for the next step (a worker) or for the
// others to finish (the caller) before it blocks, in microseconds: long enough to span the main
// thread's work between two steps of a run.
constexpr int DefaultStepSpinMicroseconds = 200;

// `threads` threads in all step together: the thread that calls Run and threads - 1 workers
// started here. Each thread owns one share of the rings (RingSplit) and runs its rings one by
// one from the front, so on every step a thread keeps the same rings in its cache; a thread
// that has finished its share takes rings from the back of the others' shares, so a thread the
// system has put aside holds up the step by the ring it is on at most. Between steps the workers
// wait a short while and then block on a condition variable, so an idle run costs no processor
// time.
class StepWorkers {
 public:
  // threads: 1..MaxStepThreads (clamped). spinMicroseconds: see DefaultStepSpinMicroseconds;
  // 0 blocks at once. Where a worker cannot start, those started end again and the object steps
  // on its caller's thread alone: Started() is false and StartError() says why.
  explicit StepWorkers(int threads, int spinMicroseconds = DefaultStepSpinMicroseconds);
  ~StepWorkers();
  StepWorkers(const StepWorkers &) = delete;
  StepWorkers &operator=(const StepWorkers &) = delete;

  int Threads() const { return threadCount; }
  bool Started() const { return startError.empty(); }
  const std::string &StartError() const { return startError; }

  // Runs `step` over all rings, one ring per call (all of them in one call with one thread),
  // and returns when every ring is done. The workers compute with this thread's floating-point
  // control settings. Not reentrant: one thread runs the steps.
  void Run(RingStepFunction step, const StepArguments &arguments);

 private:
  void Work(int part);
  void StopWorkers();
  // Runs rings of step `stepNumber` while there are any left: its own share's from the front,
  // then the other shares' from the back.
  void RunRings(int part, uint32_t stepNumber, uint64_t &ownControlWord);
  bool ClaimRing(int share, uint32_t stepNumber, bool fromFront, int &ring);

  int threadCount;
  const int spinMicroseconds;
  std::vector<std::thread> workers;
  std::string startError;

  // The step being run; written by Run before `generation` moves on, read by a thread only
  // while it holds a ring of that step (Run cannot move on before the ring is done).
  RingStepFunction step = nullptr;
  StepArguments arguments{};
  uint64_t controlWord = 0;  // the floating-point control settings of Run's thread

  // What is left of each share: the step's number, then the first and the end ring still to
  // run, in one word so that a claim of a finished step's ring fails.
  struct alignas(64) Share {
    std::atomic<uint64_t> left{0};
  };
  Share shares[MaxStepThreads];

  std::atomic<uint32_t> generation{0};  // the number of the step handed out last
  std::atomic<int> ringsToDo{0};        // rings of this step not yet done
  std::atomic<bool> stopping{false};
  std::atomic<int> sleepingWorkers{0};
  std::atomic<bool> runnerSleeping{false};
  std::mutex mutex;
  std::condition_variable stepReady;  // workers block here between steps
  std::condition_variable stepDone;   // Run blocks here when the others are slow to finish
};
