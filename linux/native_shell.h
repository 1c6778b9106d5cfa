// The native Linux program's shell: the run driver's window side over a RunSurface, with the
// outcome on the standard streams and in the result file in place of dialogs.
#pragma once

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "run/command_line.h"
#include "run/run_driver.h"
#include "run/result_file.h"
#include "run/run_checks.h"
#include "run/run_record.h"
#include "run/run_state.h"
#include "draw/frame.h"
#include "linux/run_surface.h"
#include "sim/step_workers.h"

// The client area of the Windows program's main window, which the native window and the
// offscreen buffer take.
constexpr int ClientWidth = 350;
constexpr int ClientHeight = 327;
extern const char MainWindowTitle[];  // "GL Kelvane 1.1 3DN SSE"

// What the program hands its shell.
struct NativeRun {
  const CommandLine *line;
  // Null: no surface (a run without drawing and without a display), or one that could not be
  // made, whose reason is surfaceFailure (an OpenGL run's set-up then fails with it).
  std::unique_ptr<RunSurface> surface;
  std::string surfaceFailure;
  int32_t (*clockMs)();  // the run clock, in milliseconds
  int64_t (*counter)();  // the high-resolution counter of the measurements
  int64_t frequency;     // its ticks a second
  ProcessorTimes (*readTimes)();  // the machine's processor times, for its load during the run
  const char *build;     // "linux64" or "linux32"
  std::FILE *out, *err;
};

class NativeShell final : public RunState, public RunShell, public FrameBackEnds {
 public:
  explicit NativeShell(NativeRun run);
  ~NativeShell();
  NativeShell(const NativeShell &) = delete;
  NativeShell &operator=(const NativeShell &) = delete;

  // Steps until the run ends, looking between steps whether stop was set (a signal) or the user
  // closed the window; the program's exit code.
  int Run(const volatile std::sig_atomic_t *stop);
  bool Ended() const { return ended_; }

  // What the run driver asks of the shell.
  void CreateClientDc() override;
  bool RunOptionsDialog(RunConfig &config, int &dialogResult) override;
  int InitOpenGl() override;
  int InitDirect3D() override;
  bool ShowMessage(const char *utf8Text) override;
  void SimulateStep() override;
  void RenderFrame(PhaseClock *phases) override;
  int32_t ReadClock() override;
  void SetStatusBackgroundTransparent() override;
  void SetStatusTextBlack() override;
  void DrawStatusText(int x, int y, const char *text, int length) override;
  bool RunResultsDialog(const char *scoreText) override;
  void DestroyMainWindow() override;
  void ReportResult(const RunScore &score) override;
  void ReportSetUpFailure(const char *utf8Text) override;
  void TimedRunStarts() override;

 private:
  // What a frame asks of the window system; Direct3D is not there.
  void PresentOpenGlFrame() override;
  bool BeginDirect3DFrame(double) override { return false; }
  void DrawDirect3DStrands() override {}
  void EndDirect3DFrame(bool, PhaseClock *) override {}
  FrameView Frame(PhaseClock *phases) {
    return {graphicsApi, physicsOn, stepCount, headRadius, spinAngle, phases};
  }

  void Say(const std::string &line);
  RunResult ResultOf() const;
  bool WriteResult(const RunResult &result);

  NativeRun run_;
  RunConfig driverChoices_;  // the command line's, offscreen drawn as OpenGL
  RunPlan plan_;
  std::unique_ptr<RunRecord> record_;
  std::unique_ptr<StepWorkers> workers_;
  RunStartNote runStart_;
  bool openGlCurrent_ = false;
  bool transparent_ = false;
  std::string setUpFailure_;
  std::string startFailure_;  // what kept the run from starting (the step's threads)
  bool ended_ = false;
  int exitCode_ = ExitResultNotWritten;
};
