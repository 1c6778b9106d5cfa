// The result file of an unattended run: its JSON text, and writing it so that FILE is either
// absent, the previous file, or the whole new one.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "app/machine_load.h"
#include "app/run_state.h"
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

// An environment variable as the program saw it.
struct EnvironmentValue {
  const char *name;
  bool set;
  std::string value;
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

// The environment variables a result records: glibc's allocator keeps freed memory with them.
extern const char *const RecordedEnvironment[2];

// Lower-case names of the probe's bits that are set, in bit order.
std::vector<std::string> CpuFeatureNames(uint32_t bits);

// UTF-8 JSON, one object, ending in a newline.
std::string ResultJson(const RunResult &result);

// At most this many bytes of JSON for a run of `seconds` (one entry per second, and room for
// long names of the machine's parts).
size_t MostResultBytes(int32_t seconds);

// Writes text to path.tmp-<process id> (the name shortened where it would pass 255 bytes),
// flushes it to the disk, then renames it over path. False with a message naming path when any
// step fails or path is a folder, a device or a pipe; the temporary file is then removed.
bool WriteFileAtomically(const std::string &path, const std::string &text, std::string &error);
// Whether the result can be written to path: what is there is a file or nothing, and a file of
// `bytes` bytes can be written and flushed where path's temporary file would go (it is removed
// again). False with a message naming path.
bool CanCreateResultFile(const std::string &path, size_t bytes, std::string &error);
