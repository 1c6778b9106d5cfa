// The machine's load between two readings of the processor times, and the host's /proc/stat.
#include <gtest/gtest.h>

#include "run/machine_load.h"

namespace {

constexpr uint64_t Second = 10000000;  // 100-ns units

// Builds one reading in 100-ns units. Idle and busy are summed over all processors, so they can
// grow faster than the wall clock. The host's fields keep their defaults, which is why stealKnown
// is expected to be false below.
ProcessorTimes At(uint64_t wall, uint64_t idle, uint64_t busy, uint64_t own) {
  ProcessorTimes t;
  t.known = true;
  t.wall = wall;
  t.systemIdle = idle;
  t.systemBusy = busy;
  t.processBusy = own;
  return t;
}

// 4 processors for 10 s: 40 s of processor time; this process 10 s of it, others what is left
// of the busy time.
TEST(MachineLoadTest, OtherProcessesGetWhatWasBusyBesidesThisOne) {
  // In each row idle and busy add up to 40 s, the processor time that 4 processors have in 10 s.
  struct Case {
    const char *name;
    double idle, busy, own;  // grown during the run, in seconds
    double otherProcessors, otherShare;
    bool busyMachine;
  };
  // At the threshold: 14 s busy less 10 s of its own is 4 s, over 10 s 0.4 processors, and 4 of 40
  // s is 0.10. That is not yet busy; the share must be above it.
  const Case cases[] = {
      {"quiet", 29, 11, 10, 0.1, 0.025, false},
      {"at the threshold", 26, 14, 10, 0.4, 0.10, false},
      {"above it", 25, 15, 10, 0.5, 0.125, true},
      {"full", 0, 40, 10, 3.0, 0.75, true},
      // The system's coarser ticks may count less than the process's own time.
      {"own above all busy", 30.5, 9.5, 10, 0.0, 0.0, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Counters that start above zero, so using an end value instead of the growth would show.
    const ProcessorTimes start = At(5 * Second, 100 * Second, 50 * Second, 2 * Second);
    const ProcessorTimes end = At(15 * Second, uint64_t((100 + c.idle) * Second),
                                  uint64_t((50 + c.busy) * Second), uint64_t((2 + c.own) * Second));
    const MachineLoad load = LoadBetween(start, end);
    ASSERT_TRUE(load.known);
    EXPECT_DOUBLE_EQ(10.0, load.seconds);
    EXPECT_DOUBLE_EQ(4.0, load.processors);
    EXPECT_DOUBLE_EQ(1.0, load.ownProcessors);
    EXPECT_NEAR(c.otherProcessors, load.otherProcessors, 1e-12);
    EXPECT_NEAR(c.otherShare, load.otherShare, 1e-12);
    EXPECT_EQ(c.busyMachine, load.busy);
    EXPECT_FALSE(load.stealKnown);
  }
}

// No processor time is busy here, so load.busy can come from the steal alone. The total grows by
// 400 ticks: a steal of 18 is 0.045 and one of 19 is 0.0475.
TEST(MachineLoadTest, TheHostsStealMakesAMachineBusyToo) {
  ProcessorTimes start = At(0, 0, 0, 0), end = At(Second, 4 * Second, 0, 0);
  start.hostKnown = end.hostKnown = true;
  start.hostTotal = 1000;
  end.hostTotal = 1400;
  start.hostSteal = 10;
  for (const uint64_t steal : {18, 19}) {
    end.hostSteal = 10 + steal;
    const MachineLoad load = LoadBetween(start, end);
    ASSERT_TRUE(load.stealKnown);
    EXPECT_DOUBLE_EQ(steal / 400.0, load.stealShare);
    EXPECT_EQ(steal / 400.0 > BusyStealShare, load.busy) << steal;
  }
  // One reading without the host's figures is enough to make the steal unknown.
  end.hostKnown = false;
  EXPECT_FALSE(LoadBetween(start, end).stealKnown);
}

TEST(MachineLoadTest, WithoutBothReadingsNothingIsKnown) {
  const ProcessorTimes start = At(0, 0, 0, 0), end = At(Second, Second, 0, 0);
  EXPECT_TRUE(LoadBetween(start, end).known);
  EXPECT_FALSE(LoadBetween(ProcessorTimes{}, end).known);
  EXPECT_FALSE(LoadBetween(start, ProcessorTimes{}).known);
  EXPECT_FALSE(LoadBetween(end, start).known) << "no time passed";
}

// Steal is the eighth number, and the total ends with it. The ninth and tenth are guest times,
// which Linux already counts in user and nice.
TEST(MachineLoadTest, ProcStatsFirstLineGivesStealAndTheTotal) {
  uint64_t steal = 0, total = 0;
  ASSERT_TRUE(ParseProcStat("cpu  10 2 30 400 5 6 7 8 9 10\ncpu0 1 2 3 4 5 6 7 8 9 10\n", steal,
                            total));
  EXPECT_EQ(8u, steal);
  EXPECT_EQ(10u + 2 + 30 + 400 + 5 + 6 + 7 + 8, total);
  EXPECT_FALSE(ParseProcStat("cpu  10 2 30 400\n", steal, total)) << "a kernel without steal";
  EXPECT_FALSE(ParseProcStat("intr 5 6 7\n", steal, total));
  EXPECT_FALSE(ParseProcStat("", steal, total));
}

}  // namespace
