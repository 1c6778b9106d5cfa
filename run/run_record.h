// The measurements of a timed run: steps in each whole second, the wall time of each step in a
// fixed histogram, and the laps of its phases. Everything is allocated before the run starts.
#pragma once

#include <cstdint>
#include <ctime>
#include <vector>

#include "draw/phase_clock.h"

class RunRecord {
 public:
  // counter reads ticks, frequency of them a second.
  RunRecord(int32_t seconds, int64_t (*counter)(), int64_t frequency);
  ~RunRecord();
  RunRecord(const RunRecord &) = delete;
  RunRecord &operator=(const RunRecord &) = delete;

  // At the start of the timed run: notes the date and starts taking the phases' laps.
  void Start();
  // The clock the run's lap points write from Start on; nullptr before (no lap is the run's).
  PhaseClock *Phases() { return started_ ? &clock_ : nullptr; }
  void StepBegins() {
    clock_.Restart();
    stepStart_ = clock_.lapStart;
  }
  // elapsedSeconds: the run's time after this step, as the run driver measured it.
  void StepEnds(double elapsedSeconds) {
    const int64_t ticks = clock_.now() - stepStart_;
    stepTicks_ += ticks;
    ++histogram_[Bucket(uint64_t(ticks > 0 ? ticks : 0))];
    ++steps_;
    // The last, partial second counts with the last whole one.
    int64_t second = elapsedSeconds > 0 ? int64_t(elapsedSeconds) : 0;
    if (second >= int64_t(stepsPerSecond_.size())) second = int64_t(stepsPerSecond_.size()) - 1;
    ++stepsPerSecond_[size_t(second)];
  }

  std::time_t StartTime() const { return startTime_; }
  int64_t Steps() const { return steps_; }
  const std::vector<int32_t> &StepsPerSecond() const { return stepsPerSecond_; }
  double MeanStepMs() const;
  // The step time at or under which the share q of the steps lies (nearest rank), within the
  // histogram's resolution of 1/128 of the value.
  double StepPercentileMs(double q) const;
  // Mean per step; 0 for a phase that never ran.
  double PhaseMeanMs(Phase phase) const;

  // The histogram: values under 128 ticks exactly, above in 64 steps per power of two.
  static constexpr int ExactBuckets = 128;
  static constexpr int BucketsPerOctave = 64;
  static constexpr int BucketCount = ExactBuckets + 57 * BucketsPerOctave;
  static int Bucket(uint64_t ticks);
  static double BucketMiddle(int bucket);  // in ticks

 private:
  double TicksToMs(double ticks) const { return ticks * 1000.0 / double(frequency_); }

  PhaseClock clock_;
  bool started_ = false;
  int64_t frequency_;
  int64_t stepStart_ = 0;
  int64_t stepTicks_ = 0;
  int64_t steps_ = 0;
  std::time_t startTime_ = 0;
  std::vector<int32_t> stepsPerSecond_;
  std::vector<uint32_t> histogram_;
};
