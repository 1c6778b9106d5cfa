// Reading the switches from the process's command line, and writing the result file.
#include "app/unattended_run.h"

#include <shellapi.h>

#include <vector>

#include "run/atomic_file.h"
#include "app/console_text.h"
#include "app/machine_info.h"
#include "run/processor_times.h"
#include "run/run_record.h"

namespace {

// Starts at index 1 because argv[0] is the program's own name. If Windows cannot split the command
// line, the list is empty, as if no switches were given.
std::vector<std::string> ProgramArguments() {
  std::vector<std::string> args;
  int count = 0;
  wchar_t **argv = CommandLineToArgvW(GetCommandLineW(), &count);
  if (!argv) return args;
  for (int i = 1; i < count; ++i) args.push_back(Utf8(argv[i]));
  // CommandLineToArgvW allocates the array and its strings as one block, so this single call frees
  // both, and only after every string has been converted.
  LocalFree(argv);
  return args;
}

RunResult ResultOf(const ResultSource &source) {
  // The braces give a defined value to fields that only one of the two callers sets, such as score
  // or error.
  RunResult r{};
  r.build = sizeof(void *) == 8 ? "win64" : "win32";
  r.choices = source.choices;
  r.seconds = source.line->seconds;
  r.threads = source.line->threads;
  r.machine = ReadMachineInfo(source.window, source.openGlCurrent, source.framework);
  ReadRecordedEnvironment(r.environment);
  return r;
}

bool Write(const ResultSource &source, const RunResult &result) {
  std::string error;
  if (WriteFileAtomically(source.line->resultPath, ResultJson(result), error)) return true;
  SayOnStandardError(error);
  return false;
}

}  // namespace

void SayOnStandardError(const std::string &utf8Line) {
  WriteStandardStream(StandardStream::Error, "GLKelvane: " + utf8Line + "\n");
}

bool ReadProgramCommandLine(CommandLine &line, int &exitCode) {
  const CommandLineResult parsed = ParseCommandLine(ProgramArguments(), line);
  if (parsed.outcome == CommandLineOutcome::Help) {
    WriteStandardStream(StandardStream::Output, UsageText);
    // Asking for help also returns false, but with the exit code of a run that was done.
    exitCode = ExitRunDone;
    return false;
  }
  std::string error = parsed.error;
  // The place for the result is tested only when a run will follow and a path was given, so a bad
  // path ends the program before the run rather than after it.
  if (parsed.outcome == CommandLineOutcome::Run && !line.resultPath.empty() &&
      !CanCreateResultFile(line.resultPath, MostResultBytes(line.seconds), error))
    error = "--result: " + error;
  if (!error.empty()) {
    WriteStandardStream(StandardStream::Error, "GLKelvane: " + error + "\n" + UsageText);
    exitCode = ExitBadCommandLine;
    return false;
  }
  return true;
}

void NoteRunStart(RunStartNote &note, bool physicsOn) {
  // The third argument selects the overload from run/run_checks.h; without it this function would
  // call itself.
  NoteRunStart(note, physicsOn, ReadProcessorTimes);
}

RunChecks CheckRun(const RunStartNote &start, const RunConfig &choices, int32_t steps, float wind,
                   float headRadius) {
  return CheckRun(start, choices, steps, wind, headRadius, ReadProcessorTimes);
}

bool WriteRunResult(const ResultSource &source, const RunRecord &record, double score,
                    const char *scoreText, int32_t steps, double elapsedSeconds,
                    const RunChecks &checks) {
  // An invalid verdict is reported but does not stop the writing, and the return value tells only
  // whether the file was written.
  if (checks.validation.verdict == Verdict::Invalid) {
    for (const ValidationCheck &c : checks.validation.checks)
      if (c.verdict == Verdict::Invalid)
        SayOnStandardError(std::string("INVALID: the simulation computed a wrong result: ") +
                           c.detail + " (" + c.name + ")");
  }
  RunResult r = ResultOf(source);
  // The result borrows checks and record by address; both outlive it, since Write finishes before
  // this function returns.
  r.validation = &checks.validation;
  r.load = checks.load;
  r.date = record.StartTime();
  r.score = score;
  r.scoreText = scoreText;
  r.steps = steps;
  r.elapsedSeconds = elapsedSeconds;
  r.record = &record;
  return Write(source, r);
}

void WriteSetUpFailure(const ResultSource &source, std::time_t date, const char *utf8Message) {
  SayOnStandardError(utf8Message);
  RunResult r = ResultOf(source);
  r.date = date;
  r.error = utf8Message;
  // The outcome can be dropped here because Write has already reported a failure on standard
  // error.
  Write(source, r);
}
