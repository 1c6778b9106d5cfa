// Worker threads that split each simulation step by rings: hand-out, waiting and hand-back.
#include "sim/step_workers.h"

#include <algorithm>
#include <chrono>
#include <exception>

#include "sim/float_control.h"

namespace {

inline void Pause() {
#if defined(__i386__) || defined(__x86_64__)
  __builtin_ia32_pause();
#endif
}

// Spins until done() or `microseconds` have passed; true if done() came first.
template <class Done>
bool SpinUntil(Done done, int microseconds) {
  if (microseconds <= 0) return done();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::microseconds(microseconds);
  for (;;) {
    for (int i = 0; i < 32; ++i) {
      if (done()) return true;
      Pause();
    }
    if (std::chrono::steady_clock::now() >= deadline) return done();
  }
}

}  // namespace

namespace {

constexpr uint64_t ShareLeft(uint32_t stepNumber, int first, int end) {
  return (uint64_t(stepNumber) << 32) | (uint64_t(first) << 16) | uint64_t(end);
}

}  // namespace

StepWorkers::StepWorkers(int threads, int spin)
    : threadCount(std::clamp(threads, 1, MaxStepThreads)), spinMicroseconds(std::max(spin, 0)) {
  // A thread the system will not start is an answer, not the end of the program: the threads
  // already started must be ended and joined before the object may go.
  try {
    workers.reserve(threadCount - 1);
    for (int part = 1; part < threadCount; ++part)
      workers.emplace_back(&StepWorkers::Work, this, part);
  } catch (const std::exception &e) {
    startError = "cannot start worker thread " + std::to_string(workers.size() + 1) + " of " +
                 std::to_string(threadCount - 1) + ": " + e.what();
    StopWorkers();
    workers.clear();
    threadCount = 1;
  }
}

StepWorkers::~StepWorkers() { StopWorkers(); }

void StepWorkers::StopWorkers() {
  {
    std::lock_guard<std::mutex> lock(mutex);
    stopping.store(true);
  }
  stepReady.notify_all();
  for (std::thread &worker : workers)
    if (worker.joinable()) worker.join();
}

bool StepWorkers::ClaimRing(int share, uint32_t stepNumber, bool fromFront, int &ring) {
  std::atomic<uint64_t> &left = shares[share].left;
  uint64_t word = left.load(std::memory_order_acquire);
  for (;;) {
    if (uint32_t(word >> 32) != stepNumber) return false;  // that step is over
    const int first = int((word >> 16) & 0xFFFF), end = int(word & 0xFFFF);
    if (first >= end) return false;
    ring = fromFront ? first : end - 1;
    const uint64_t rest =
        fromFront ? ShareLeft(stepNumber, first + 1, end) : ShareLeft(stepNumber, first, end - 1);
    if (left.compare_exchange_weak(word, rest, std::memory_order_acq_rel,
                                   std::memory_order_acquire))
      return true;
  }
}

void StepWorkers::RunRings(int part, uint32_t stepNumber, uint64_t &ownControlWord) {
  for (int k = 0; k < threadCount; ++k) {
    const int share = (part + k) % threadCount;
    int ring;
    while (ClaimRing(share, stepNumber, k == 0, ring)) {
      if (controlWord != ownControlWord) {
        WriteControlWord(controlWord);
        ownControlWord = controlWord;
      }
      step(arguments, ring, ring + 1);
      if (ringsToDo.fetch_sub(1) == 1 && runnerSleeping.load()) {
        std::lock_guard<std::mutex> lock(mutex);
        stepDone.notify_one();
      }
    }
  }
}

void StepWorkers::Run(RingStepFunction stepFunction, const StepArguments &stepArguments) {
  if (threadCount == 1) {
    stepFunction(stepArguments, 0, RingCount);
    return;
  }
  step = stepFunction;
  arguments = stepArguments;
  uint64_t ownControlWord = ReadControlWord();
  controlWord = ownControlWord;
  const uint32_t stepNumber = generation.load(std::memory_order_relaxed) + 1;
  for (int part = 0; part < threadCount; ++part)
    shares[part].left.store(
        ShareLeft(stepNumber, RingSplit(part, threadCount), RingSplit(part + 1, threadCount)),
        std::memory_order_relaxed);
  ringsToDo.store(RingCount, std::memory_order_relaxed);
  // Publishes the step; a worker that went to sleep before seeing it is woken under the mutex,
  // so the wake-up cannot fall between its last look and its wait.
  generation.store(stepNumber);
  if (sleepingWorkers.load() > 0) {
    std::lock_guard<std::mutex> lock(mutex);
    stepReady.notify_all();
  }
  RunRings(0, stepNumber, ownControlWord);
  const auto allDone = [this] { return ringsToDo.load(std::memory_order_acquire) == 0; };
  if (SpinUntil(allDone, spinMicroseconds)) return;
  std::unique_lock<std::mutex> lock(mutex);
  runnerSleeping.store(true);
  stepDone.wait(lock, [this] { return ringsToDo.load() == 0; });
  runnerSleeping.store(false);
}

void StepWorkers::Work(int part) {
  uint32_t seen = 0;
  uint64_t ownControlWord = ReadControlWord();
  for (;;) {
    // Sequentially consistent, like the runner's look at sleepingWorkers after its hand-out.
    const auto stepHandedOut = [this, seen] {
      return generation.load() != seen || stopping.load();
    };
    if (!SpinUntil(stepHandedOut, spinMicroseconds)) {
      std::unique_lock<std::mutex> lock(mutex);
      sleepingWorkers.fetch_add(1);
      stepReady.wait(lock, stepHandedOut);
      sleepingWorkers.fetch_sub(1);
    }
    if (stopping.load()) return;
    seen = generation.load(std::memory_order_acquire);
    RunRings(part, seen, ownControlWord);
  }
}
