// The environment variables a run's result records, read through the system's own lookup.
#pragma once

#include <string>

// An environment variable as the program saw it.
struct EnvironmentValue {
  const char *name;
  bool set;
  std::string value;
};

// The variables a result records: glibc's allocator keeps freed memory with them.
extern const char *const RecordedEnvironment[2];

// How a system reads one variable: false when it is not set.
using EnvironmentLookup = bool (*)(const char *name, std::string &value);
// Each recorded variable as lookup finds it.
void ReadRecordedEnvironment(EnvironmentValue (&values)[2], EnvironmentLookup lookup);
