// The checks of a done run, for either program: the machine's load while it lasted, and its
// computation replayed against the store it started from.
#pragma once

#include <cstdint>
#include <memory>

#include "run/machine_load.h"
#include "run/run_state.h"
#include "sim/strand_store.h"
#include "sim/validation.h"

// What an unattended run notes as its timed run starts, for the checks after it.
struct RunStartNote {
  ProcessorTimes times;
  std::unique_ptr<StrandStore> initial;  // the store as the first step finds it; physics on only
};
// readTimes: the system's processor times, read by the program's own system.
void NoteRunStart(RunStartNote &note, bool physicsOn, ProcessorTimes (*readTimes)());

// A done run's checks: the machine while it lasted, then its computation.
struct RunChecks {
  MachineLoad load;
  RunValidation validation;
};
// Right after the last step; wind is the wind after it. The replay takes a while: the machine's
// load is read before it.
RunChecks CheckRun(const RunStartNote &start, const RunConfig &choices, int32_t steps, float wind,
                   float headRadius, ProcessorTimes (*readTimes)());
