// The program's switches: a run chosen without the options dialog, its length and its result file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "run/run_state.h"

// What the arguments ask for. With no arguments: the options dialog, 100 s, the results dialog.
struct CommandLine {
  bool choicesGiven = false;    // --physics or --graphics: no options dialog
  RunConfig choices{1, 1, 0, 0};  // the dialog's defaults where a switch is missing
  int32_t seconds = 100;
  std::string resultPath;       // UTF-8; empty: the results dialog shows
  int32_t threads = 1;          // --threads: the threads that share each step
  bool help = false;
};

enum class CommandLineOutcome { Run, Help, Error };

// The program that reads the switches: the Windows program draws with OpenGL or Direct3D, the
// native Linux one with OpenGL in a window or into a buffer of its own.
enum class ProgramKind { Windows, Linux };

// The native program's --graphics offscreen, as its RunConfig's graphicsApi: OpenGL with no
// window. No Windows choice has it; the run draws it as OpenGl.
constexpr int32_t OffscreenOpenGl = 2;

struct CommandLineResult {
  CommandLineOutcome outcome;
  std::string error;  // one line saying what is wrong, when outcome is Error
};

// The logical processors this process may run on (its affinity mask): what --threads allows and
// what the record of a run says.
int UsableProcessors();

// args without the program's name, UTF-8. An implementation is checked against the processor
// through ProbeCpuFeatures; --threads against UsableProcessors().
CommandLineResult ParseCommandLine(const std::vector<std::string> &args, CommandLine &out);
// The same for a machine with logicalProcessors logical processors, read by program.
CommandLineResult ParseCommandLine(const std::vector<std::string> &args, CommandLine &out,
                                   int logicalProcessors,
                                   ProgramKind program = ProgramKind::Windows);

// The usage, several lines, each ending in a newline.
extern const char UsageText[];

// Exit codes of the program.
constexpr int ExitRunDone = 0;
constexpr int ExitResultNotWritten = 1;  // an unattended run ended early or could not write FILE
constexpr int ExitBadCommandLine = 2;
constexpr int ExitSetupFailed = 3;
// The run was done and its result written, but its simulation did not compute the right thing:
// the result file's validation says what differed.
constexpr int ExitRunInvalid = 4;

// The names the switches and the result file use.
const char *PhysicsName(const RunConfig &config);   // "c", "3dnow", "sse", "avx2" or "off"
// "opengl", "direct3d", "offscreen" or "off"
const char *GraphicsName(const RunConfig &config);
