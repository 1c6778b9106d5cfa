// The checks after a done run: the load from two readings of the processor times, then the
// validation of the computation.
#include "run/run_checks.h"

#include <chrono>
#include <thread>

void NoteRunStart(RunStartNote &note, bool physicsOn, ProcessorTimes (*readTimes)()) {
  if (physicsOn) note.initial = std::make_unique<StrandStore>(strandStore);
  note.times = readTimes();  // last: the copy is not the run's
}

RunChecks CheckRun(const RunStartNote &start, const RunConfig &choices, int32_t steps, float wind,
                   float headRadius, ProcessorTimes (*readTimes)()) {
  RunChecks checks;
  checks.load = LoadBetween(start.times, readTimes());
  if (!choices.physicsOn || !start.initial) {
    checks.validation.reason = "physics off: no simulation ran";
    return checks;
  }
  const auto began = std::chrono::steady_clock::now();
  const int processors = int(std::thread::hardware_concurrency());
  checks.validation = ValidateRun({choices.physicsKind, start.initial.get(), &strandStore, wind,
                                   steps, headRadius, processors > 0 ? processors : 1});
  checks.validation.seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  return checks;
}
