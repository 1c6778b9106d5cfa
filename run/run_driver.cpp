// The run driver's logic, free of the window system.
#include "run/run_driver.h"

#include <cstdio>

#include "run/run_record.h"
#include "draw/phase_clock.h"

const char OpenGlFailedText[] = "OpenGLの初期化に失敗しました";
const char Direct3DFailedText[] = "Direct3Dの初期化に失敗しました";

// Returns snprintf's count, without the final zero. It matches what the buffer holds only while
// the text fits, as it does in DriveStep's 256 bytes.
int FormatStatusText(char *buffer, size_t size, int32_t stepCount, double seconds,
                     int32_t runSeconds) {
  return std::snprintf(buffer, size, "Step: %d Time: %g / %d ", stepCount, seconds, runSeconds);
}

// 5000 steps in 100 s score 5000 × 100000 / 100 × 0.001 = 5000. seconds must be above 0 for a
// finite score.
double Score(int32_t stepCount, double seconds) {
  return double(stepCount) * LinesPerStep / seconds * 0.001;
}

int FormatScoreText(char *buffer, size_t size, int32_t stepCount, double seconds) {
  return std::snprintf(buffer, size, "%gK lines/sec", Score(stepCount, seconds));
}

namespace {

// The first call's set-up; false when the run ended (the main window is then gone).
bool StartRun(RunState &run, RunShell &shell, const RunPlan &plan) {
  shell.CreateClientDc();
  // The options dialog starts from these values. A plan's choices replace them and leave result at
  // 0, so the cancel test below cannot match.
  RunConfig config{1, 1, 0, 0};
  int result = 0;
  if (plan.choices)
    config = *plan.choices;
  else if (!shell.RunOptionsDialog(config, result))
    return false;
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
      // firstCall is still set on this path. ShowMessage returning false means the window is
      // already gone and must not be destroyed again.
      if (plan.unattended) {
        shell.ReportSetUpFailure(failure);
        shell.DestroyMainWindow();
      } else if (shell.ShowMessage(failure)) {
        shell.DestroyMainWindow();
      }
      return false;
    }
  }
  // Comes before the clock is read, so that the time its notes take is not part of the run.
  if (plan.unattended) shell.TimedRunStarts();
  run.startClock = shell.ReadClock();
  if (plan.record) plan.record->Start();
  run.stepCount = 0;
  run.firstCall = 0;
  return true;
}

}  // namespace

void DriveStep(RunState &run, RunShell &shell) { DriveStep(run, shell, RunPlan{}); }

void DriveStep(RunState &run, RunShell &shell, const RunPlan &plan) {
  if (run.firstCall && !StartRun(run, shell, plan)) return;

  RunRecord *const record = plan.record;
  PhaseClock *const phases = record ? record->Phases() : nullptr;
  // Restarts the lap clock, so time spent between two calls is not in the step's time, though it
  // is in t.
  if (record) record->StepBegins();
  if (run.physicsOn) {
    shell.SimulateStep();
    LapPhase(phases, PhaseSimulation);
  }
  if (run.graphicsOn) {
    shell.RenderFrame(phases);
    LapPhase(phases, PhaseDrawing);  // what the frame did not lap itself
  }
  // The difference wraps as a 32-bit count, like the clock itself.
  const int32_t ticks = int32_t(uint32_t(shell.ReadClock()) - uint32_t(run.startClock));
  // The subtraction holds across a wrap: from 2147483000 to -2147483296 is 1000 ticks, so t is 1
  // s.
  const double t = double(ticks) * 0.001;
  if (run.graphicsOn) shell.SetStatusBackgroundTransparent();
  shell.SetStatusTextBlack();
  char text[256];
  // Shows the count before this step is added: the first step reads 0, while the score includes
  // it.
  const int length = FormatStatusText(text, sizeof text, run.stepCount, t, plan.seconds);
  shell.DrawStatusText(StatusTextX, StatusTextY, text, length);
  LapPhase(phases, PhaseStatus);
  run.stepCount = run.stepCount + 1;
  if (record) record->StepEnds(t);
  // The run ends with the first step that reaches the length, and the score divides by the real
  // time: 99.99 goes on, 100.02 ends it and is the divisor.
  if (t < plan.seconds) return;

  FormatScoreText(text, sizeof text, run.stepCount, t);
  if (plan.unattended) {
    // scoreText points into this call's buffer and is valid only until DriveStep returns.
    shell.ReportResult({Score(run.stepCount, t), text, run.stepCount, t});
    shell.DestroyMainWindow();
    return;
  }
  if (shell.RunResultsDialog(text)) shell.DestroyMainWindow();
  // run and shell are gone from here on
}
