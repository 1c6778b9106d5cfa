// The Windows side of a run chosen on the command line: reading the switches before any window
// opens, and the result file written in place of the results dialog.
#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "run/command_line.h"
#include "run/result_file.h"
#include "run/run_checks.h"

class DisplayFramework;
class RunRecord;

// Reads and checks the program's switches and the result file's place. False when the program
// ends here: the usage or the error went to the standard streams, and exitCode is set.
bool ReadProgramCommandLine(CommandLine &line, int &exitCode);

// What the result file says of the run besides its figures: the choices, and what drew them.
struct ResultSource {
  const CommandLine *line;
  RunConfig choices;
  HWND window;
  bool openGlCurrent;
  const DisplayFramework *framework;
};

// The checks of run/run_checks.h with the processor times Windows counts.
void NoteRunStart(RunStartNote &note, bool physicsOn);
RunChecks CheckRun(const RunStartNote &start, const RunConfig &choices, int32_t steps, float wind,
                   float headRadius);

// Writes the result of a run that was done; false, with the reason on the standard error
// stream, when the file could not be written. An invalid run says so there too.
bool WriteRunResult(const ResultSource &source, const RunRecord &record, double score,
                    const char *scoreText, int32_t steps, double elapsedSeconds,
                    const RunChecks &checks);
// Writes a set-up failure's message to the standard error stream and into the result file.
void WriteSetUpFailure(const ResultSource &source, std::time_t date, const char *utf8Message);
// One line on the standard error stream, with the program's name in front.
void SayOnStandardError(const std::string &utf8Line);
