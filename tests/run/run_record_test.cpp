// The measurements of a timed run against a counter the test moves by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <vector>

#include "run/run_record.h"

namespace {

int64_t fakeNow = 0;
int64_t FakeCounter() { return fakeNow; }
constexpr int64_t TicksPerSecond = 10000000;  // Wine's high-resolution counter: 100 ns
constexpr double TicksPerMs = TicksPerSecond / 1000.0;
// The histogram's middle of a bucket is within this share of any value in it.
constexpr double Resolution = 1.0 / 128;

TEST(RunRecordTest, EachStepCountsInTheWholeSecondItEndedInAndThePartialLastWithTheLast) {
  RunRecord record(3, FakeCounter, TicksPerSecond);
  record.Start();
  const double ends[] = {0.0, 0.001, 0.5, 0.999, 1.0, 1.7, 2.2, 2.9, 3.0, 3.05, 47.0};
  for (double t : ends) {
    record.StepBegins();
    record.StepEnds(t);
  }
  EXPECT_EQ((std::vector<int32_t>{4, 2, 5}), record.StepsPerSecond());
  EXPECT_EQ(int64_t(std::size(ends)), record.Steps());
}

TEST(RunRecordTest, StepTimesGiveTheMeanExactlyAndPercentilesWithinTheHistogramsResolution) {
  // 1 to 1000 microseconds, one step each, in a shuffled order.
  std::vector<int64_t> micros(1000);
  std::iota(micros.begin(), micros.end(), 1);
  std::shuffle(micros.begin(), micros.end(), std::mt19937(7));
  RunRecord record(100, FakeCounter, TicksPerSecond);
  record.Start();
  for (int64_t us : micros) {
    record.StepBegins();
    fakeNow += us * 10;
    record.StepEnds(1.0);
  }
  EXPECT_DOUBLE_EQ(0.5005, record.MeanStepMs());
  EXPECT_NEAR(0.500, record.StepPercentileMs(0.5), 0.500 * Resolution);
  EXPECT_NEAR(0.990, record.StepPercentileMs(0.99), 0.990 * Resolution);
  EXPECT_NEAR(1.000, record.StepPercentileMs(1.0), 1.000 * Resolution);
}

std::vector<int64_t> Steps(int quick, int64_t quickTicks, int slow, int64_t slowTicks) {
  std::vector<int64_t> v(size_t(quick), quickTicks);
  v.insert(v.begin() + quick / 2, size_t(slow), slowTicks);
  return v;
}

TEST(RunRecordTest, ShortStepsAndSlowSteps) {
  struct Case { std::vector<int64_t> ticks; double median, p99; };
  const Case cases[] = {
      // Under 128 ticks the histogram is exact.
      {{3, 3, 3, 5, 100}, 3 / TicksPerMs, 100 / TicksPerMs},
      // One slow step in 200 stays out of the 99th percentile; three do not.
      {Steps(199, 40000, 1, 4000000), 4.0, 4.0},
      {Steps(197, 40000, 3, 4000000), 4.0, 400.0},
  };
  for (const Case &c : cases) {
    RunRecord record(1, FakeCounter, TicksPerSecond);
    record.Start();
    for (int64_t t : c.ticks) {
      record.StepBegins();
      fakeNow += t;
      record.StepEnds(0.5);
    }
    EXPECT_NEAR(c.median, record.StepPercentileMs(0.5), c.median * Resolution);
    EXPECT_NEAR(c.p99, record.StepPercentileMs(0.99), c.p99 * Resolution);
  }
}

TEST(RunRecordTest, TheHistogramPlacesEveryValueWithinItsResolution) {
  int previous = -1;
  for (uint64_t v = 1; v < (uint64_t(1) << 62); v += 1 + v / 97) {
    const int bucket = RunRecord::Bucket(v);
    ASSERT_GE(bucket, previous) << "buckets grow with the value, at " << v;
    ASSERT_LT(bucket, RunRecord::BucketCount) << v;
    ASSERT_LE(std::abs(RunRecord::BucketMiddle(bucket) - double(v)), double(v) * Resolution) << v;
    previous = bucket;
  }
  EXPECT_LT(RunRecord::Bucket(~uint64_t(0)), RunRecord::BucketCount);
}

TEST(RunRecordTest, PhasesAreTakenOnlyWhileTheRecordRunsAndAverageOverAllSteps) {
  LapPhase(nullptr, PhaseDrawing);  // no record: nothing to do, and nothing to crash
  {
    RunRecord record(10, FakeCounter, TicksPerSecond);
    record.StepBegins();
    fakeNow += 777;
    EXPECT_EQ(nullptr, record.Phases()) << "before Start no lap is this run's";
    LapPhase(record.Phases(), PhaseSimulation);
    record.StepEnds(0.1);
    EXPECT_EQ(0.0, record.PhaseMeanMs(PhaseSimulation));

    record.Start();
    PhaseClock *const phases = record.Phases();
    ASSERT_NE(nullptr, phases);
    for (int step = 0; step < 4; ++step) {
      record.StepBegins();
      fakeNow += 10000;  // 1 ms
      LapPhase(phases, PhaseSimulation);
      if (step == 0) {  // shading only on the first step
        fakeNow += 40000;
        LapPhase(phases, PhaseShading);
      }
      fakeNow += 20000;
      LapPhase(phases, PhaseDrawing);
      fakeNow += 5000;
      LapPhase(phases, PhaseStatus);
      fakeNow += 3;
      record.StepEnds(0.2);
    }
    // Five steps: the one before Start counts as a step that took no phase time.
    EXPECT_DOUBLE_EQ(4 * 1.0 / 5, record.PhaseMeanMs(PhaseSimulation));
    EXPECT_DOUBLE_EQ(4.0 / 5, record.PhaseMeanMs(PhaseShading));
    EXPECT_DOUBLE_EQ(4 * 2.0 / 5, record.PhaseMeanMs(PhaseDrawing));
    EXPECT_DOUBLE_EQ(0.0, record.PhaseMeanMs(PhasePresent));
    EXPECT_DOUBLE_EQ(4 * 0.5 / 5, record.PhaseMeanMs(PhaseStatus));
    EXPECT_GT(record.MeanStepMs(), record.PhaseMeanMs(PhaseSimulation) +
                                       record.PhaseMeanMs(PhaseShading) +
                                       record.PhaseMeanMs(PhaseDrawing) +
                                       record.PhaseMeanMs(PhaseStatus));
  }
}

}  // namespace
