// The step's worker threads: who runs which rings, that the same threads serve a whole run,
// and that waiting between steps blocks instead of spinning.
#include "sim/step_workers.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <ctime>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

// What a recording step saw of each share, kept by the share's first ring.
struct Share {
  std::thread::id thread;
  int endRing;
  int calls;
  bool threadChanged;
};
Share shares[RingCount];
int slowRing = -1;  // a share starting here sleeps before it returns
constexpr auto SlowShare = std::chrono::milliseconds(200);

void RecordShare(KELVANE_RING_STEP_PARAMETERS) {
  (void)rootX, (void)rootY, (void)rootZ, (void)posX, (void)posY, (void)posZ, (void)prevX;
  (void)prevY, (void)prevZ, (void)velX, (void)velY, (void)velZ, (void)shadeX, (void)shadeY;
  (void)shadeZ, (void)windStep, (void)headRadius;
  Share &share = shares[firstRing];
  if (share.calls > 0 && share.thread != std::this_thread::get_id()) share.threadChanged = true;
  share.thread = std::this_thread::get_id();
  share.endRing = endRing;
  ++share.calls;
  if (firstRing == slowRing) std::this_thread::sleep_for(SlowShare);
}

void ForgetShares() {
  for (Share &share : shares) share = Share{};
  slowRing = -1;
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
  void SetUp() override { ForgetShares(); }
};

// Many steps in a row: every ring in exactly one share per step, the shares as even as rings
// allow, the first on the calling thread, each of the others on a worker of its own that stays
// the same for every step.
TEST_P(StepWorkersSplitTest, EveryStepCoversEachRingOnceOnTheSameThreads) {
  const SplitCase &c = GetParam();
  constexpr int Steps = 200;
  {
    StepWorkers workers(c.threads, c.spinMicroseconds);
    ASSERT_EQ(c.threads, workers.Threads());
    for (int n = 0; n < Steps; ++n) workers.Run(RecordShare, StepArguments{});
  }
  int parts = 0;
  std::vector<std::thread::id> threads;
  for (int ring = 0; ring < RingCount; ++parts) {
    const Share &share = shares[ring];
    ASSERT_EQ(Steps, share.calls) << "share from ring " << ring;
    EXPECT_FALSE(share.threadChanged) << "share from ring " << ring;
    const int size = share.endRing - ring;
    EXPECT_GE(size, RingCount / c.threads) << "share from ring " << ring;
    EXPECT_LE(size, (RingCount + c.threads - 1) / c.threads) << "share from ring " << ring;
    ASSERT_GT(size, 0);
    for (std::thread::id other : threads) EXPECT_NE(other, share.thread);
    threads.push_back(share.thread);
    ring = share.endRing;
  }
  EXPECT_EQ(c.threads, parts);
  EXPECT_EQ(std::this_thread::get_id(), threads.front()) << "the caller takes the first share";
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

// Far less processor time than the wall time of the wait: a spinning wait would use all of it
// on every waiting thread.
constexpr double IdleCpuShare = 0.25;

TEST(StepWorkersTest, WorkersIdleBetweenStepsWithoutUsingTheProcessor) {
  ForgetShares();
  StepWorkers workers(4);
  workers.Run(RecordShare, StepArguments{});
  const double before = ProcessCpuSeconds();
  const auto idle = std::chrono::milliseconds(500);
  std::this_thread::sleep_for(idle);
  const double used = ProcessCpuSeconds() - before;
  EXPECT_LT(used, IdleCpuShare * std::chrono::duration<double>(idle).count());
  workers.Run(RecordShare, StepArguments{});
  EXPECT_EQ(2, shares[RingSplit(3, 4)].calls) << "a blocked worker wakes for the next step";
}

TEST(StepWorkersTest, TheCallerWaitsForASlowShareWithoutSpinning) {
  ForgetShares();
  StepWorkers workers(4);
  slowRing = RingSplit(2, 4);
  const double before = ProcessCpuSeconds();
  const auto start = std::chrono::steady_clock::now();
  workers.Run(RecordShare, StepArguments{});
  const auto waited = std::chrono::steady_clock::now() - start;
  const double used = ProcessCpuSeconds() - before;
  EXPECT_GE(waited, SlowShare) << "Run returned before every share was done";
  EXPECT_EQ(1, shares[slowRing].calls);
  EXPECT_LT(used, IdleCpuShare * std::chrono::duration<double>(SlowShare).count());
}

TEST(StepWorkersTest, WorkersEndWithTheObjectBeforeAnyStepAndRightAfterOne) {
  ForgetShares();
  { StepWorkers unused(8); }
  {
    StepWorkers workers(8);
    workers.Run(RecordShare, StepArguments{});
  }
  EXPECT_EQ(1, shares[0].calls);
}

}  // namespace
