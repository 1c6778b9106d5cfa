// The result file of an unattended run: what it records, and its JSON text.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "run/machine_load.h"
#include "run/recorded_environment.h"
#include "run/run_state.h"
#include "sim/validation.h"

class RunRecord;

// What the program learnt about the machine it ran on.
struct MachineInfo {
  std::string cpuVendor, cpuBrand;
  uint32_t cpuFeatureBits = 0;
  int logicalProcessors = 0;
  std::string windows;  // "major.minor.build"
  bool underWine = false;
  std::string wine;
  // The native Linux program's system in place of Windows: the kernel's release, the
  // distribution, the X server (empty without one) and what OpenGL was reached through.
  bool onLinux = false;
  std::string linuxKernel, linuxSystem, xServer, openGlBinding;
  bool hasOpenGl = false;
  std::string glVendor, glRenderer, glVersion;
  bool hasDirect3D = false;
  std::string d3dName, d3dDescription;
  int clientWidth = 0, clientHeight = 0;
};


struct RunResult {
  const char *build;   // "win64" or "win32"
  std::time_t date;    // start of the timed run
  const char *error;   // null for a run that was done, else the set-up failure's message
  RunConfig choices;
  int32_t seconds;
  int32_t threads;  // that shared each step
  // The rest is read only when the run was done.
  double score;
  std::string scoreText;
  int32_t steps;
  double elapsedSeconds;
  const RunRecord *record;
  MachineInfo machine;
  EnvironmentValue environment[2];
  // A done run's check of its computation (nullptr: not checked), and the machine meanwhile.
  const RunValidation *validation = nullptr;
  MachineLoad load;
};

// Lower-case names of the probe's bits that are set, in bit order.
std::vector<std::string> CpuFeatureNames(uint32_t bits);

// UTF-8 JSON, one object, ending in a newline.
std::string ResultJson(const RunResult &result);

// At most this many bytes of JSON for a run of `seconds` (one entry per second, and room for
// long names of the machine's parts).
size_t MostResultBytes(int32_t seconds);
