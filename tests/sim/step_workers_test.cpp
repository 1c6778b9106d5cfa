// The step's worker threads: every ring once per step, the same threads for a whole run, a held
// up thread's rings taken by the others, and waiting that blocks instead of spinning.
#include "sim/step_workers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <pthread.h>
#include <sys/resource.h>
#endif

namespace {

// What a recording step saw: for every ring, the calls and the thread of the last; for every
// thread, how many rings it ran (counted by the thread itself as well, which a thread made anew
// would start again from 0, even with a reused id); and every call in the order they began.
struct RingCall {
  int calls;
  bool wholeRing;  // every call was for this ring alone
  std::thread::id thread;
};
RingCall ringCalls[RingCount];
std::mutex threadsMutex;
std::map<std::thread::id, int> ringsByThread;
std::vector<std::pair<int, std::thread::id>> callOrder;  // first ring of each call
bool threadStartedAgain = false;
thread_local int ringsOnThisThread = 0;
int slowRing = -1;  // this ring sleeps the first time it runs
constexpr auto SlowRing = std::chrono::milliseconds(200);
std::chrono::microseconds ringCost{0};  // the processor time every ring takes besides

void RecordRing(const StepArguments &, int firstRing, int endRing) {
  for (int ring = firstRing; ring < endRing; ++ring) {
    RingCall &call = ringCalls[ring];
    call.wholeRing = (call.calls == 0 || call.wholeRing) && endRing == firstRing + 1;
    ++call.calls;
    call.thread = std::this_thread::get_id();
  }
  {
    std::lock_guard<std::mutex> lock(threadsMutex);
    int &count = ringsByThread[std::this_thread::get_id()];
    if (count != ringsOnThisThread) threadStartedAgain = true;
    ++count;
    callOrder.emplace_back(firstRing, std::this_thread::get_id());
  }
  ++ringsOnThisThread;
  // Busy, not asleep: a sleep below the system's tick may not wait at all.
  const auto busyUntil = std::chrono::steady_clock::now() + ringCost;
  while (std::chrono::steady_clock::now() < busyUntil) {
  }
  if (firstRing == slowRing && ringCalls[firstRing].calls == 1)
    std::this_thread::sleep_for(SlowRing);
}

void ForgetRings() {
  for (RingCall &call : ringCalls) call = RingCall{};
  std::lock_guard<std::mutex> lock(threadsMutex);
  ringsByThread.clear();
  callOrder.clear();
  ringsOnThisThread = 0;
  threadStartedAgain = false;
  slowRing = -1;
  ringCost = std::chrono::microseconds(0);
}

double ProcessCpuSeconds() {
#ifdef _WIN32
  FILETIME created, exited, kernel, user;
  GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
  auto seconds = [](const FILETIME &t) {
    return double((uint64_t(t.dwHighDateTime) << 32) | t.dwLowDateTime) * 1e-7;
  };
  return seconds(kernel) + seconds(user);
#else
  timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
#endif
}

struct SplitCase {
  int threads;
  int spinMicroseconds;  // 0: every wait between steps blocks
};
void PrintTo(const SplitCase &c, std::ostream *os) {
  *os << c.threads << " threads, spin " << c.spinMicroseconds << " us";
}

class StepWorkersSplitTest : public ::testing::TestWithParam<SplitCase> {
 protected:
  void SetUp() override { ForgetRings(); }
};

// Many steps in a row: every ring runs exactly once per step, one ring per call, on the threads
// of the object and no others, which stay the same for the whole run.
TEST_P(StepWorkersSplitTest, EveryStepRunsEachRingOnceOnTheSameThreads) {
  const SplitCase &c = GetParam();
  constexpr int Steps = 50;
  ringCost = std::chrono::microseconds(100);  // so that the workers, woken or not, take part
  {
    StepWorkers workers(c.threads, c.spinMicroseconds);
    ASSERT_EQ(c.threads, workers.Threads());
    for (int n = 0; n < Steps; ++n) {
      workers.Run(RecordRing, StepArguments{});
      for (int ring = 0; ring < RingCount; ++ring)
        ASSERT_EQ(n + 1, ringCalls[ring].calls) << "ring " << ring << ", step " << n;
    }
  }
  if (c.threads > 1) {
    for (int ring = 0; ring < RingCount; ++ring)
      EXPECT_TRUE(ringCalls[ring].wholeRing) << "ring " << ring;
  }
  EXPECT_FALSE(threadStartedAgain) << "a thread was made anew during the run";
  EXPECT_LE(int(ringsByThread.size()), c.threads);
  if (c.threads > 1) {
    EXPECT_GE(ringsByThread.size(), 2u) << "the workers took no rings";
  }
  EXPECT_EQ(1u, ringsByThread.count(std::this_thread::get_id())) << "the caller took no rings";
}

INSTANTIATE_TEST_SUITE_P(Splits, StepWorkersSplitTest,
                         ::testing::Values(SplitCase{1, DefaultStepSpinMicroseconds},
                                           SplitCase{2, DefaultStepSpinMicroseconds},
                                           SplitCase{4, DefaultStepSpinMicroseconds},
                                           SplitCase{7, DefaultStepSpinMicroseconds},
                                           SplitCase{MaxStepThreads, DefaultStepSpinMicroseconds},
                                           SplitCase{4, 0}, SplitCase{MaxStepThreads, 0}),
                         [](const ::testing::TestParamInfo<SplitCase> &info) {
                           return std::to_string(info.param.threads) + "Threads" +
                                  (info.param.spinMicroseconds ? "" : "BlockingAtOnce");
                         });

// A thread held up on one ring holds up the step by that ring only: while it waits, the others
// run every ring that is left, so it finds none when it comes back.
TEST(StepWorkersTest, WhileAThreadIsHeldUpTheOthersRunTheRingsLeft) {
  ForgetRings();
  StepWorkers workers(4);
  slowRing = RingSplit(2, 4);
  workers.Run(RecordRing, StepArguments{});
  const std::thread::id heldUp = ringCalls[slowRing].thread;
  bool afterSlowRing = false;
  for (const auto &[ring, thread] : callOrder) {
    if (ring == slowRing) afterSlowRing = true;
    if (afterSlowRing && thread == heldUp && ring != slowRing)
      ADD_FAILURE() << "ring " << ring << " waited for the held-up thread";
  }
  for (int ring = 0; ring < RingCount; ++ring) EXPECT_EQ(1, ringCalls[ring].calls) << ring;
}

// Far less processor time than the wall time of the wait: a spinning wait would use all of it
// on every waiting thread.
constexpr double IdleCpuShare = 0.25;

TEST(StepWorkersTest, WorkersIdleBetweenStepsWithoutUsingTheProcessor) {
  ForgetRings();
  StepWorkers workers(4);
  workers.Run(RecordRing, StepArguments{});
  const double before = ProcessCpuSeconds();
  const auto idle = std::chrono::milliseconds(500);
  std::this_thread::sleep_for(idle);
  const double used = ProcessCpuSeconds() - before;
  EXPECT_LT(used, IdleCpuShare * std::chrono::duration<double>(idle).count());
  {
    std::lock_guard<std::mutex> lock(threadsMutex);
    ringsByThread.clear();
  }
  ringCost = std::chrono::milliseconds(2);  // long enough for a woken worker to join in
  workers.Run(RecordRing, StepArguments{});
  EXPECT_EQ(2, ringCalls[0].calls);
  EXPECT_GE(ringsByThread.size(), 2u) << "the blocked workers did not wake for the next step";
}

TEST(StepWorkersTest, TheCallerWaitsForASlowRingWithoutSpinning) {
  ForgetRings();
  StepWorkers workers(4);
  slowRing = RingSplit(2, 4);
  const double before = ProcessCpuSeconds();
  const auto start = std::chrono::steady_clock::now();
  workers.Run(RecordRing, StepArguments{});
  const auto waited = std::chrono::steady_clock::now() - start;
  const double used = ProcessCpuSeconds() - before;
  EXPECT_GE(waited, SlowRing) << "Run returned before every ring was done";
  EXPECT_EQ(1, ringCalls[slowRing].calls);
  EXPECT_LT(used, IdleCpuShare * std::chrono::duration<double>(SlowRing).count());
}

// A mark each worker leaves on its thread. Its end comes after the thread's function has
// returned and takes a while, so that a thread still running after its owner has gone is seen;
// on Windows the thread's handle tells as well whether the thread has ended.
std::atomic<int> marksMade{0}, marksEnded{0};
struct ThreadEndMark {
  ThreadEndMark() { ++marksMade; }
  ~ThreadEndMark() {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ++marksEnded;
  }
};
std::thread::id ownerThread;
#ifdef _WIN32
std::vector<HANDLE> workerHandles;
#endif
void MarkWorkerThread(const StepArguments &arguments, int firstRing, int endRing) {
  RecordRing(arguments, firstRing, endRing);
  if (std::this_thread::get_id() == ownerThread) return;
  thread_local ThreadEndMark mark;
  (void)mark;
#ifdef _WIN32
  thread_local bool handleKept = false;
  if (!handleKept) {
    HANDLE handle = nullptr;
    DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &handle,
                    SYNCHRONIZE, FALSE, 0);
    std::lock_guard<std::mutex> lock(threadsMutex);
    workerHandles.push_back(handle);
    handleKept = true;
  }
#endif
}

TEST(StepWorkersTest, TheWorkersHaveEndedWhenTheirOwnerIsGone) {
  ForgetRings();
  ownerThread = std::this_thread::get_id();
  ringCost = std::chrono::milliseconds(1);  // so that every worker takes rings
  {
    StepWorkers workers(4);
    for (int n = 0; n < 5; ++n) workers.Run(MarkWorkerThread, StepArguments{});
  }
  const int made = marksMade.load(), ended = marksEnded.load();
  ASSERT_GT(made, 0) << "no worker took a ring: nothing to check";
  EXPECT_EQ(made, ended) << "a worker was still running after its owner had gone";
#ifdef _WIN32
  ASSERT_EQ(size_t(made), workerHandles.size());
  for (HANDLE handle : workerHandles) {
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(handle, 0))
        << "a worker's thread had not ended when its owner had gone";
    CloseHandle(handle);
  }
  workerHandles.clear();
#endif
}

#if defined(__GLIBC__)
// Room in the address space for a few more threads' stacks and no more (a sanitizer's threads
// take more): a later worker cannot start. Those started are ended again, the steps run on the caller's thread, and the program
// goes on (it used to end in std::terminate from the half-made object).
void StartWithRoomForAFewWorkers() {
  constexpr size_t Stack = size_t(64) << 20;
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, Stack);
  pthread_setattr_default_np(&attributes);
  std::ifstream status("/proc/self/status");
  size_t usedKb = 0;
  for (std::string line; std::getline(status, line);)
    if (line.compare(0, 7, "VmSize:") == 0) usedKb = std::stoul(line.substr(7));
  const rlimit room = {usedKb * 1024 + 3 * Stack + Stack / 2, RLIM_INFINITY};
  setrlimit(RLIMIT_AS, &room);
  ForgetRings();
  bool ok;
  {
    StepWorkers workers(8);
    std::fprintf(stderr, "%s\n", workers.StartError().c_str());
    ok = !workers.Started() && workers.Threads() == 1;
    workers.Run(RecordRing, StepArguments{});
  }
  for (const RingCall &call : ringCalls) ok = ok && call.calls == 1;
  std::exit(ok ? 0 : 1);
}

TEST(StepWorkersDeathTest, AWorkerThatCannotStartIsAnAnswerNotTheEnd) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(StartWithRoomForAFewWorkers(), ::testing::ExitedWithCode(0),
              "cannot start worker thread [2-7] of 7: ");
}
#endif

TEST(StepWorkersTest, WorkersEndWithTheObjectBeforeAnyStepAndRightAfterOne) {
  ForgetRings();
  { StepWorkers unused(8); }
  {
    StepWorkers workers(8);
    workers.Run(RecordRing, StepArguments{});
  }
  EXPECT_EQ(1, ringCalls[RingCount - 1].calls);
}

}  // namespace
