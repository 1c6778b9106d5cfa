// The run driver's logic, free of the window system.
#include "app/run_driver.h"

#include <cstdio>

// Carries a benchmark from its options to its score, one DriveStep call at a time. The first call
// runs StartRun, which asks for the choices, sets up drawing and starts the clock; it and the
// later calls then simulate and draw as chosen, and show the status line. The step that reaches
// the run length also brings up the score.
const char OpenGlFailedText[] = "OpenGLの初期化に失敗しました";
const char Direct3DFailedText[] = "Direct3Dの初期化に失敗しました";

int FormatStatusText(char *buffer, size_t size, int32_t stepCount, double seconds) {
  return std::snprintf(buffer, size, "Step: %d Time: %g / %d ", stepCount, seconds, RunSeconds);
}

int FormatScoreText(char *buffer, size_t size, int32_t stepCount, double seconds) {
  // 2500 steps in 100 seconds give 2500 × 100000 / 100 × 0.001 = 2500, shown as "2500K lines/sec".
  // seconds must not be zero.
  const double score = double(stepCount) * LinesPerStep / seconds * 0.001;
  return std::snprintf(buffer, size, "%gK lines/sec", score);
}

namespace {

// The first call's set-up; false when the run ended (the main window is then gone).
bool StartRun(RunState &run, RunShell &shell) {
  shell.CreateClientDc();
  RunConfig config{1, 1, 0, 0};
  int result = 0;
  if (!shell.RunOptionsDialog(config, result)) return false;
  if (result == DialogCancel || (config.physicsOn == 0 && config.graphicsOn == 0)) {
    shell.DestroyMainWindow();
    return false;
  }
  run.physicsOn = config.physicsOn;
  run.physicsKind = config.physicsKind;
  run.graphicsOn = config.graphicsOn;
  run.graphicsApi = config.graphicsApi;
  if (run.graphicsOn) {
    const char *failure = nullptr;
    if (run.graphicsApi == OpenGl && !shell.InitOpenGl()) failure = OpenGlFailedText;
    if (run.graphicsApi == Direct3D && !shell.InitDirect3D()) failure = Direct3DFailedText;
    if (failure) {
      // False means the window went while the message was up, so it must not be destroyed a second
      // time.
      if (shell.ShowMessage(failure)) shell.DestroyMainWindow();
      return false;
    }
  }
  // Read after the dialog and the set-up, so that neither counts towards the run.
  run.startClock = shell.ReadClock();
  run.stepCount = 0;
  run.firstCall = 0;
  return true;
}

}  // namespace

void DriveStep(RunState &run, RunShell &shell) {
  if (run.firstCall && !StartRun(run, shell)) return;

  if (run.physicsOn) shell.SimulateStep();
  if (run.graphicsOn) shell.RenderFrame();
  // The difference wraps as a 32-bit count, like the clock itself.
  const int32_t ticks = int32_t(uint32_t(shell.ReadClock()) - uint32_t(run.startClock));
  const double t = double(ticks) * 0.001;
  if (run.graphicsOn) shell.SetStatusBackgroundTransparent();
  shell.SetStatusTextBlack();
  char text[256];
  const int length = FormatStatusText(text, sizeof text, run.stepCount, t);
  shell.DrawStatusText(StatusTextX, StatusTextY, text, length);
  // Raised after the status line is drawn: the first line shows step 0, while the score includes
  // the step just done.
  run.stepCount = run.stepCount + 1;
  if (t < RunSeconds) return;

  FormatScoreText(text, sizeof text, run.stepCount, t);
  if (shell.RunResultsDialog(text)) shell.DestroyMainWindow();
  // run and shell are gone from here on
}
