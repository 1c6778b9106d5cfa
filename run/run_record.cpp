// The measurements of a timed run, and the step-time percentiles from their histogram.
#include "run/run_record.h"

RunRecord::RunRecord(int32_t seconds, int64_t (*counter)(), int64_t frequency)
    : clock_{counter, 0, {}},
      frequency_(frequency > 0 ? frequency : 1),
      stepsPerSecond_(size_t(seconds > 0 ? seconds : 1), 0),
      histogram_(BucketCount, 0) {}

RunRecord::~RunRecord() = default;

void RunRecord::Start() {
  startTime_ = std::time(nullptr);
  started_ = true;
}

int RunRecord::Bucket(uint64_t ticks) {
  if (ticks < uint64_t(ExactBuckets)) return int(ticks);
  int bits = 0;
  for (uint64_t v = ticks; v != 0; v >>= 1) ++bits;
  // The top seven bits, 64..127, pick the step within the value's octave.
  const int shift = bits - 7;
  const int top = int(ticks >> shift);
  return ExactBuckets + (shift - 1) * BucketsPerOctave + (top - BucketsPerOctave);
}

double RunRecord::BucketMiddle(int bucket) {
  if (bucket < ExactBuckets) return bucket;
  const int shift = (bucket - ExactBuckets) / BucketsPerOctave + 1;
  const int top = (bucket - ExactBuckets) % BucketsPerOctave + BucketsPerOctave;
  const double width = double(uint64_t(1) << shift);
  return double(top) * width + (width - 1) / 2;
}

double RunRecord::MeanStepMs() const {
  return steps_ ? TicksToMs(double(stepTicks_) / double(steps_)) : 0.0;
}

double RunRecord::StepPercentileMs(double q) const {
  if (steps_ == 0) return 0.0;
  // Nearest rank: the smallest value with at least q of the steps at or under it.
  int64_t rank = int64_t(q * double(steps_));
  if (double(rank) < q * double(steps_)) ++rank;
  if (rank < 1) rank = 1;
  int64_t seen = 0;
  for (int b = 0; b < BucketCount; ++b) {
    seen += histogram_[size_t(b)];
    if (seen >= rank) return TicksToMs(BucketMiddle(b));
  }
  return TicksToMs(BucketMiddle(BucketCount - 1));
}

double RunRecord::PhaseMeanMs(Phase phase) const {
  return steps_ ? TicksToMs(double(clock_.total[phase]) / double(steps_)) : 0.0;
}
