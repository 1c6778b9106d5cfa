// glkelvane: the benchmark as a native Linux program, in an X window, offscreen or undrawn.
#include <signal.h>
#include <time.h>

#include <cstdio>
#include <string>
#include <vector>

#include "run/atomic_file.h"
#include "run/command_line.h"
#include "run/processor_times.h"
#include "run/result_file.h"
#include "linux/native_shell.h"
#include "linux/offscreen_buffer.h"
#include "linux/x11_window.h"

namespace {

// Parses the command line, makes the drawing surface and hands both, with the clocks and output
// streams, to a NativeShell that carries out the run. Help and command-line errors return before a
// surface is made, so they need no display. A surface that can't be made does not end the program
// here: the reason goes to the shell, whose OpenGL set-up reports it. Stop signals reach the shell
// as a flag that it polls between steps.
const char NativeUsageText[] =
    "Usage: glkelvane [--physics c|3dnow|sse|avx2|off] [--graphics opengl|offscreen|off]\n"
    "                 [--seconds S] [--threads N] [--result FILE] [--help]\n"
    "  --physics   the simulation step: c, 3dnow, sse, avx2 or off (default c)\n"
    "  --graphics  what draws the scene: opengl (an X window), offscreen (OpenGL into a buffer,\n"
    "              no display needed) or off (default opengl)\n"
    "  --seconds   the run's length, a whole number from 1 to 3600 (default 100)\n"
    "  --threads   the threads that share each step, 1 to the logical processors (default 1)\n"
    "  --result    write the run's result to FILE (JSON); without it the score goes to the\n"
    "              standard output\n"
    "  --help      show this text\n"
    "Without --physics or --graphics the run takes the default choices, c and opengl.\n"
    "Esc, Enter or the window's close box end the run early.\n"
    "Exit codes: 0 done, 1 ended early or no result written, 2 bad command line,\n"
    "3 set-up failed.\n";

// The handler does nothing but set this flag, as little else is allowed in a signal handler;
// volatile makes the polling loop read it afresh.
volatile std::sig_atomic_t stopRequested = 0;
void OnStopSignal(int) { stopRequested = 1; }

// Set first thing in main, before anything can call MillisecondsSinceStart.
timespec programStart;

int32_t MillisecondsSinceStart() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  // The nanosecond part may be negative and the sum still holds: from 10 s 900,000,000 ns to 12 s
  // 100,000,000 ns is 2,000,000,000 - 800,000,000, or 1200 ms.
  const int64_t ns = (int64_t(now.tv_sec) - int64_t(programStart.tv_sec)) * 1000000000 +
                     (int64_t(now.tv_nsec) - int64_t(programStart.tv_nsec));
  const int64_t ms = ns / 1000000;
  return int32_t(uint32_t(uint64_t(ms)));  // wraps as a 32-bit count, as the Windows clock does
}

// One tick is one nanosecond, which must agree with the frequency of 1000000000 given to NativeRun
// below.
int64_t Nanoseconds() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// Messages go to the error stream, so that the standard output holds just the score or the help
// text.
void Say(const std::string &line) { std::fprintf(stderr, "glkelvane: %s\n", line.c_str()); }

}  // namespace

int main(int argc, char **argv) {
  clock_gettime(CLOCK_MONOTONIC, &programStart);
  const std::vector<std::string> args(argv + 1, argv + argc);
  CommandLine line;
  const CommandLineResult parsed = ParseCommandLine(
      args, line, UsableProcessors(), ProgramKind::Linux);
  if (parsed.outcome == CommandLineOutcome::Help) {
    std::fputs(NativeUsageText, stdout);
    return ExitRunDone;
  }
  std::string error = parsed.error;
  // Tried before the run, so that an unusable path is refused at once and not after the whole
  // running time; an earlier parse error is kept and skips the test.
  if (error.empty() && !line.resultPath.empty() && !CanCreateResultFile(line.resultPath, MostResultBytes(line.seconds), error))
    error = "--result: " + error;
  if (!error.empty()) {
    Say(error);
    std::fputs(NativeUsageText, stderr);
    return ExitBadCommandLine;
  }
  // There is no options dialog to ask.
  if (!line.choicesGiven)
    Say("no --physics or --graphics: the default choices, --physics c --graphics opengl");

  // Filled by position, so the order must follow the fields of NativeRun. The surface and its
  // failure reason start empty and are settled below.
  NativeRun run{&line,
                nullptr,
                "",
                MillisecondsSinceStart,
                Nanoseconds,
                1000000000,
                ReadProcessorTimes,
                sizeof(void *) == 8 ? "linux64" : "linux32",
                stdout,
                stderr};
  const RunConfig &choices = line.choices;
  if (choices.graphicsOn && choices.graphicsApi == OffscreenOpenGl) {
    run.surface = MakeOffscreenBuffer(ClientWidth, ClientHeight);
  } else {
    // A run without drawing still shows its window and status line where there is a display.
    run.surface = OpenX11Window(MainWindowTitle, ClientWidth, ClientHeight, choices.graphicsOn != 0,
                                run.surfaceFailure);
    if (!run.surface && !choices.graphicsOn)
      Say(run.surfaceFailure + ": the run goes on without a window");
    if (!run.surface && choices.graphicsOn)
      run.surfaceFailure += "; --graphics offscreen draws without one";
  }

  struct sigaction action = {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal, &action, nullptr);

  // The run owns its surface and so has to be moved; run is not to be used after this. The shell
  // keeps a pointer to line, which must outlive it.
  NativeShell shell(std::move(run));
  return shell.Run(&stopRequested);
}
