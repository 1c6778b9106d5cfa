// The run driver: one benchmark step per idle cycle, timed, with the status line and the score.
#pragma once

#include <cstddef>
#include <cstdint>

#include "app/run_state.h"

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
  virtual void RenderFrame() = 0;
  virtual int32_t ReadClock() = 0;  // milliseconds
  virtual void SetStatusBackgroundTransparent() = 0;
  virtual void SetStatusTextBlack() = 0;
  virtual void DrawStatusText(int x, int y, const char *text, int length) = 0;
  [[nodiscard]] virtual bool RunResultsDialog(const char *scoreText) = 0;
  // Destroys the main window; the RunState the driver was given is gone afterwards.
  virtual void DestroyMainWindow() = 0;

 protected:
  ~RunShell() = default;
};

// One call per idle cycle; the first also asks for the options and sets up the back-end.
void DriveStep(RunState &run, RunShell &shell);

// "Step: %d Time: %g / %d " with the run length; returns the length written.
int FormatStatusText(char *buffer, size_t size, int32_t stepCount, double seconds);
// "%gK lines/sec" of the score stepCount × 100000.0 / seconds × 0.001.
int FormatScoreText(char *buffer, size_t size, int32_t stepCount, double seconds);
