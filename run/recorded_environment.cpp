// The environment variables a run's result records, and their reading.
#include "run/recorded_environment.h"

const char *const RecordedEnvironment[2] = {"MALLOC_TRIM_THRESHOLD_", "MALLOC_MMAP_THRESHOLD_"};

void ReadRecordedEnvironment(EnvironmentValue (&values)[2], EnvironmentLookup lookup) {
  for (int i = 0; i < 2; ++i) {
    std::string value;
    const bool set = lookup(RecordedEnvironment[i], value);
    values[i] = {RecordedEnvironment[i], set, set ? value : ""};
  }
}
