// The run driver: one benchmark step per idle cycle, timed, with the status line and the score.
#pragma once

#include <cstddef>
#include <cstdint>

#include "run/run_state.h"

// Length of a run in seconds.
constexpr int RunSeconds = 100;
// Every point of every step counts as one line.
constexpr double LinesPerStep = 100000.0;
constexpr int StatusTextX = 10;
constexpr int StatusTextY = 10;
// The dialog result that cancels the options dialog.
constexpr int DialogCancel = 2;

extern const char OpenGlFailedText[];    // "OpenGLの初期化に失敗しました"
extern const char Direct3DFailedText[];  // "Direct3Dの初期化に失敗しました"

class RunRecord;
struct PhaseClock;

// What a command line asks of a run. The defaults are the run of a program started without
// arguments: the options dialog, 100 seconds, the message box or the results dialog.
struct RunPlan {
  const RunConfig *choices = nullptr;  // given: taken as the options dialog's, which is not shown
  int32_t seconds = RunSeconds;
  // The outcome goes to ReportResult or ReportSetUpFailure instead of a dialog.
  bool unattended = false;
  RunRecord *record = nullptr;  // takes the run's measurements when given
};

// The end of a run, as the results dialog would show it.
struct RunScore {
  double score;  // K lines/sec
  const char *scoreText;
  int32_t steps;
  double seconds;
};

// What the driver needs of the window, the dialogs, the back-ends and the clock.
class RunShell {
 public:
  virtual void CreateClientDc() = 0;  // replaces any previous one
  // The three nested modal calls (options, message box, results) return false when the main
  // window was destroyed while they ran, closed by the user or the system: the RunState and this
  // shell are gone then, and the driver touches neither again.
  // Runs the options dialog modally, showing and returning the choices, and its result.
  [[nodiscard]] virtual bool RunOptionsDialog(RunConfig &config, int &dialogResult) = 0;
  virtual int InitOpenGl() = 0;    // nonzero on success
  virtual int InitDirect3D() = 0;  // nonzero on success
  [[nodiscard]] virtual bool ShowMessage(const char *utf8Text) = 0;
  virtual void SimulateStep() = 0;
  // One frame; its parts lap phases, the measured run's clock (nullptr: no run is measured).
  virtual void RenderFrame(PhaseClock *phases) = 0;
  virtual int32_t ReadClock() = 0;  // milliseconds
  virtual void SetStatusBackgroundTransparent() = 0;
  virtual void SetStatusTextBlack() = 0;
  virtual void DrawStatusText(int x, int y, const char *text, int length) = 0;
  [[nodiscard]] virtual bool RunResultsDialog(const char *scoreText) = 0;
  // Destroys the main window; the RunState the driver was given is gone afterwards.
  virtual void DestroyMainWindow() = 0;
  // An unattended run's outcome, in place of the results dialog or the failure's message box;
  // the driver destroys the main window after either.
  virtual void ReportResult(const RunScore &score) = 0;
  virtual void ReportSetUpFailure(const char *utf8Text) = 0;
  // Just before the clock starts, with the back-end set up and no step run: an unattended run
  // notes here what the checks after it compare with.
  virtual void TimedRunStarts() {}

 protected:
  ~RunShell() = default;
};

// One call per idle cycle; the first also asks for the options and sets up the back-end.
void DriveStep(RunState &run, RunShell &shell);
// The same, as plan says; plan outlives the main window.
void DriveStep(RunState &run, RunShell &shell, const RunPlan &plan);

// "Step: %d Time: %g / %d " with the run length; returns the length written.
int FormatStatusText(char *buffer, size_t size, int32_t stepCount, double seconds,
                     int32_t runSeconds = RunSeconds);
// The score stepCount × 100000.0 / seconds × 0.001, in K lines/sec.
double Score(int32_t stepCount, double seconds);
// "%gK lines/sec" of the score.
int FormatScoreText(char *buffer, size_t size, int32_t stepCount, double seconds);
