// The run driver against a fake main window: its shell side, its run state and a fake clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "run/run_driver.h"
#include "run/run_record.h"

namespace {

// The nested modal calls of a run, during which the user may close the main window.
enum class Modal { None, Options, Message, Results };

// How the fake window answers the driver.
struct Script {
  RunConfig choice{1, 1, 0, 0};
  int dialogResult = 1;  // IDOK
  int openGlResult = 1, direct3DResult = 1;
  std::vector<int32_t> clock;       // successive readings; the last one repeats
  Modal closedDuring = Modal::None;  // the window is destroyed inside this call
  // Ticks of the high-resolution counter that each call takes.
  int64_t simTicks = 0, frameTicks = 0, statusTicks = 0;
};

// The high-resolution counter of a timed run: the fake window's calls move it.
int64_t counterNow = 0;
int64_t FakeCounter() { return counterNow; }

// What the driver asked, in order. It lives outside the window, which is deleted when destroyed.
struct Log {
  std::vector<std::string> calls;
  std::vector<std::string> statusTexts, messages, results, failures;
  std::vector<RunScore> reports;
  std::vector<std::string> reportTexts;
  RunConfig shown{};
  size_t clockReads = 0;
  std::vector<PhaseClock *> framePhases;  // the clock handed to each frame
  bool destroyed = false;
};

// The main window as the driver sees it: run state and shell in one heap object, deleted when
// the window is destroyed, so that the sanitizers catch any later touch of either.
class FakeWindow final : public RunState, public RunShell {
 public:
  FakeWindow(const Script &script, Log &log) : script_(script), log_(log) {}

  void CreateClientDc() override { Called("dc"); }
  bool RunOptionsDialog(RunConfig &config, int &dialogResult) override {
    Called("options");
    log_.shown = config;
    config = script_.choice;
    dialogResult = script_.dialogResult;
    return Survives(Modal::Options);
  }
  int InitOpenGl() override { Called("gl"); return script_.openGlResult; }
  int InitDirect3D() override { Called("d3d"); return script_.direct3DResult; }
  bool ShowMessage(const char *text) override {
    Called("message");
    log_.messages.push_back(text);
    return Survives(Modal::Message);
  }
  void SimulateStep() override {
    Called("sim");
    counterNow += script_.simTicks;
  }
  void RenderFrame(PhaseClock *phases) override {
    Called("frame");
    log_.framePhases.push_back(phases);
    counterNow += script_.frameTicks;
  }
  int32_t ReadClock() override {
    Called("clock");
    const size_t i = std::min(log_.clockReads++, script_.clock.size() - 1);
    return script_.clock.at(i);
  }
  void SetStatusBackgroundTransparent() override { Called("transparent"); }
  void SetStatusTextBlack() override { Called("black"); }
  void DrawStatusText(int x, int y, const char *text, int length) override {
    Called("text");
    EXPECT_EQ(10, x);
    EXPECT_EQ(10, y);
    log_.statusTexts.emplace_back(text, length);
    counterNow += script_.statusTicks;
  }
  bool RunResultsDialog(const char *text) override {
    Called("results");
    log_.results.push_back(text);
    return Survives(Modal::Results);
  }
  void DestroyMainWindow() override {
    Called("destroy");
    Destroy();
  }
  void ReportResult(const RunScore &score) override {
    Called("report");
    log_.reports.push_back(score);
    log_.reportTexts.push_back(score.scoreText);
  }
  void ReportSetUpFailure(const char *text) override {
    Called("failure");
    log_.failures.push_back(text);
  }
  void TimedRunStarts() override { Called("start"); }

 private:
  void Called(const char *name) { log_.calls.push_back(name); }
  void Destroy() {
    log_.destroyed = true;
    delete this;
  }
  // The user closes the window from inside this modal call, if the script says so.
  bool Survives(Modal modal) {
    if (script_.closedDuring != modal) return true;
    Destroy();
    return false;
  }
  const Script &script_;
  Log &log_;
};

struct DrivenRun {
  Script script;
  Log log;
  const RunPlan *plan = nullptr;  // none: the driver's own default
  FakeWindow *window = new FakeWindow(script, log);
  ~DrivenRun() {
    if (!log.destroyed) delete window;
  }
  void Step() {
    ASSERT_FALSE(log.destroyed) << "no step comes once the window is gone";
    if (plan)
      DriveStep(*window, *window, *plan);
    else
      DriveStep(*window, *window);
  }
  const RunState &state() const { return *window; }
};

using Calls = std::vector<std::string>;
// A first call's set-up with OpenGL, then its clock started.
const Calls OpenGlStart = {"dc", "options", "gl", "clock"};
// Every call with physics and drawing on: step, frame, then the clock, then the status line
// with its colours set before it is drawn.
const Calls StepWithFrame = {"sim", "frame", "clock", "transparent", "black", "text"};

Calls Joined(std::initializer_list<Calls> parts) {
  Calls all;
  for (const Calls &p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

TEST(RunDriverTest, FirstCallShowsTheDefaultsSetsUpOpenGlAndShowsStepZero) {
  DrivenRun r;
  r.script.clock = {1000, 1015};
  r.Step();
  EXPECT_EQ(1, r.log.shown.physicsOn);
  EXPECT_EQ(1, r.log.shown.graphicsOn);
  EXPECT_EQ(0, r.log.shown.physicsKind);
  EXPECT_EQ(0, r.log.shown.graphicsApi);
  EXPECT_EQ(Joined({OpenGlStart, StepWithFrame}), r.log.calls);
  ASSERT_EQ(1u, r.log.statusTexts.size());
  EXPECT_EQ("Step: 0 Time: 0.015 / 100 ", r.log.statusTexts[0]);
  ASSERT_FALSE(r.log.destroyed);
  EXPECT_EQ(0, r.state().firstCall);
  EXPECT_EQ(1, r.state().stepCount);
  EXPECT_EQ(1000, r.state().startClock);
}

// Each call reads the clock once, after its step and frame: the time shown is the one read then.
TEST(RunDriverTest, EveryCallReadsTheClockAfterItsStepAndFrame) {
  DrivenRun r;
  r.script.clock = {0, 40, 95};
  r.Step();
  r.Step();
  EXPECT_EQ(Joined({OpenGlStart, StepWithFrame, StepWithFrame}), r.log.calls);
  EXPECT_EQ((std::vector<std::string>{"Step: 0 Time: 0.04 / 100 ", "Step: 1 Time: 0.095 / 100 "}),
            r.log.statusTexts);
}

TEST(RunDriverTest, CancelAndBothChoicesOffEndTheProgramWithoutAMessage) {
  struct Case { int dialogResult; RunConfig choice; };
  const Case cases[] = {{2, {1, 1, 0, 0}}, {1, {0, 0, 2, 1}}};
  for (const Case &c : cases) {
    DrivenRun r;
    r.script.clock = {0};
    r.script.dialogResult = c.dialogResult;
    r.script.choice = c.choice;
    r.Step();
    EXPECT_EQ((Calls{"dc", "options", "destroy"}), r.log.calls);
    EXPECT_TRUE(r.log.messages.empty());
    EXPECT_TRUE(r.log.results.empty());
  }
}

TEST(RunDriverTest, AFailingBackEndShowsItsMessageAndEndsTheProgram) {
  struct Case { int api; const char *setUp, *message; };
  const Case cases[] = {{0, "gl", "OpenGLの初期化に失敗しました"},
                        {1, "d3d", "Direct3Dの初期化に失敗しました"}};
  for (const Case &c : cases) {
    DrivenRun r;
    r.script.clock = {0};
    r.script.choice = {1, 1, 0, c.api};
    r.script.openGlResult = r.script.direct3DResult = 0;
    r.Step();
    EXPECT_EQ((Calls{"dc", "options", c.setUp, "message", "destroy"}), r.log.calls);
    EXPECT_EQ((std::vector<std::string>{c.message}), r.log.messages);
    EXPECT_TRUE(r.log.results.empty());
  }
}

// Closed by the user or the system while a modal call of the run is up, the window is gone when
// the call returns: the driver returns at once, touching neither the run state nor the shell
// (under the sanitizers a touch of the deleted window is a use after free).
TEST(RunDriverTest, AWindowClosedDuringAModalCallEndsTheCallAndIsLeftAlone) {
  struct Case {
    const char *name;
    Modal closedDuring;
    int api;
    int setUpResult;
    Calls calls;
  };
  const Case cases[] = {
      {"options dialog", Modal::Options, 0, 1, {"dc", "options"}},
      {"OpenGL failure box", Modal::Message, 0, 0, {"dc", "options", "gl", "message"}},
      {"Direct3D failure box", Modal::Message, 1, 0, {"dc", "options", "d3d", "message"}},
      {"results dialog", Modal::Results, 0, 1, Joined({OpenGlStart, StepWithFrame, {"results"}})},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    DrivenRun r;
    r.script.clock = {0, 100000};
    r.script.choice = {1, 1, 0, c.api};
    r.script.openGlResult = r.script.direct3DResult = c.setUpResult;
    r.script.closedDuring = c.closedDuring;
    r.Step();
    EXPECT_TRUE(r.log.destroyed);
    EXPECT_EQ(c.calls, r.log.calls);
  }
}

TEST(RunDriverTest, AnUnknownGraphicsApiSetsNothingUpButStillDrawsFrames) {
  DrivenRun r;
  r.script.clock = {0, 5};
  r.script.choice = {0, 1, 0, 7};
  r.Step();
  EXPECT_EQ((Calls{"dc", "options", "clock", "frame", "clock", "transparent", "black", "text"}),
            r.log.calls);
}

TEST(RunDriverTest, PhysicsOnlyRunsNoBackEndAndKeepsTheOpaqueBackground) {
  DrivenRun r;
  r.script.clock = {0, 5, 10};
  r.script.choice = {1, 0, 2, 0};
  r.Step();
  r.Step();
  EXPECT_EQ((Calls{"dc", "options", "clock", "sim", "clock", "black", "text", "sim", "clock",
                   "black", "text"}),
            r.log.calls);
  EXPECT_EQ(2, r.state().physicsKind);
  EXPECT_EQ("Step: 1 Time: 0.01 / 100 ", r.log.statusTexts.at(1));
}

TEST(RunDriverTest, GraphicsOnlyDrawsFramesWithoutSimulating) {
  DrivenRun r;
  r.script.clock = {0, 1};
  r.script.choice = {0, 1, 0, 0};
  r.Step();
  EXPECT_EQ((Calls{"dc", "options", "gl", "clock", "frame", "clock", "transparent", "black",
                   "text"}),
            r.log.calls);
  EXPECT_EQ(std::vector<PhaseClock *>{nullptr}, r.log.framePhases) << "a run without a record";
}

TEST(RunDriverTest, TheRunEndsAtOneHundredSecondsWithTheScore) {
  struct Case { int32_t lastTick; bool ends; };
  const Case cases[] = {{99999, false}, {100000, true}, {100001, true}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.lastTick);
    DrivenRun r;
    r.script.clock = {500, 500 + c.lastTick};
    r.Step();
    const Calls end = c.ends ? Calls{"results", "destroy"} : Calls{};
    EXPECT_EQ(Joined({OpenGlStart, StepWithFrame, end}), r.log.calls);
    if (c.lastTick == 100000) {
      EXPECT_EQ((std::vector<std::string>{"1K lines/sec"}), r.log.results);
    }
  }
}

TEST(RunDriverTest, TheLastStepIsCountedInTheScoreAndTheWindowGoesLast) {
  DrivenRun r;
  r.script.clock = {0};
  for (int i = 0; i < 12344; ++i) r.script.clock.push_back(i);
  r.script.clock.push_back(100016);
  for (int i = 0; i < 12345 && !r.log.destroyed; ++i) r.Step();
  ASSERT_TRUE(r.log.destroyed);
  EXPECT_EQ((std::vector<std::string>{"12343K lines/sec"}), r.log.results);
  EXPECT_EQ(12345u, r.log.statusTexts.size());
  EXPECT_EQ("destroy", r.log.calls.back());
}

TEST(RunDriverTest, TheClockDifferenceWrapsAsThirtyTwoBits) {
  DrivenRun r;
  r.script.clock = {INT32_MAX - 4, INT32_MIN + 10};  // 15 ticks later
  r.Step();
  EXPECT_EQ("Step: 0 Time: 0.015 / 100 ", r.log.statusTexts.at(0));
}

TEST(ScoreTextTest, Examples) {
  struct Case { int32_t steps; double seconds; const char *want; };
  const Case cases[] = {{5000, 100.2, "4990.02K lines/sec"},
                        {1, 100.0, "1K lines/sec"},
                        {12345, 100.016, "12343K lines/sec"}};
  for (const Case &c : cases) {
    char text[256];
    const int n = FormatScoreText(text, sizeof text, c.steps, c.seconds);
    EXPECT_EQ(c.want, std::string(text, n));
  }
}

// Choices from the command line are the options dialog's answer: the dialog is not shown.
TEST(RunPlanTest, GivenChoicesStartTheRunWithoutTheOptionsDialog) {
  struct Case { RunConfig choices; Calls calls; int32_t kind; };
  const Case cases[] = {
      {{1, 1, 2, 1}, Joined({{"dc", "d3d", "clock"}, StepWithFrame}), 2},
      {{1, 0, 0, 0}, {"dc", "clock", "sim", "clock", "black", "text"}, 0},
      {{0, 1, 0, 0}, {"dc", "gl", "clock", "frame", "clock", "transparent", "black", "text"}, 0},
  };
  for (const Case &c : cases) {
    DrivenRun r;
    RunPlan plan;
    plan.choices = &c.choices;
    r.plan = &plan;
    r.script.clock = {0, 10};
    r.script.choice = {0, 0, 0, 0};  // a dialog, if shown, would cancel the run
    r.Step();
    EXPECT_EQ(c.calls, r.log.calls);
    ASSERT_FALSE(r.log.destroyed);
    EXPECT_EQ(c.choices.physicsOn, r.state().physicsOn);
    EXPECT_EQ(c.choices.graphicsOn, r.state().graphicsOn);
    EXPECT_EQ(c.kind, r.state().physicsKind);
    EXPECT_EQ(c.choices.graphicsApi, r.state().graphicsApi);
  }
}

TEST(RunPlanTest, TheRunLengthIsShownAndEndsTheRun) {
  struct Case { int32_t seconds; int32_t lastTick; bool ends; const char *status; };
  const Case cases[] = {{5, 4999, false, "Step: 0 Time: 4.999 / 5 "},
                        {5, 5000, true, "Step: 0 Time: 5 / 5 "},
                        {3600, 3599999, false, "Step: 0 Time: 3600 / 3600 "},
                        {3600, 3600000, true, "Step: 0 Time: 3600 / 3600 "}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.status);
    DrivenRun r;
    RunPlan plan;
    plan.seconds = c.seconds;
    r.plan = &plan;
    r.script.clock = {0, c.lastTick};
    r.Step();
    EXPECT_EQ(c.status, r.log.statusTexts.at(0));
    const Calls end = c.ends ? Calls{"results", "destroy"} : Calls{};
    EXPECT_EQ(Joined({OpenGlStart, StepWithFrame, end}), r.log.calls);
  }
}

// An unattended run reports its end and its failures to the shell: no dialog, no message box.
// Its shell hears of the timed run's start just before the clock is read, after the set-up.
TEST(RunPlanTest, AnUnattendedRunReportsInsteadOfShowingDialogs) {
  const RunConfig openGl{1, 1, 0, 0}, direct3D{1, 1, 0, 1};
  struct Case {
    const char *name;
    const RunConfig *choices;
    int setUpResult;
    Calls calls;
    const char *failure;
  };
  const Case cases[] = {
      {"done", &openGl, 1,
       Joined({{"dc", "gl", "start", "clock"}, StepWithFrame, {"report", "destroy"}}), nullptr},
      {"done after the dialog", nullptr, 1,
       Joined({{"dc", "options", "gl", "start", "clock"}, StepWithFrame, {"report", "destroy"}}),
       nullptr},
      {"OpenGL fails", &openGl, 0, {"dc", "gl", "failure", "destroy"}, "OpenGLの初期化に失敗しました"},
      {"Direct3D fails", &direct3D, 0, {"dc", "d3d", "failure", "destroy"},
       "Direct3Dの初期化に失敗しました"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    DrivenRun r;
    RunPlan plan;
    plan.choices = c.choices;
    plan.seconds = 2;
    plan.unattended = true;
    r.plan = &plan;
    r.script.clock = {100, 2100};
    r.script.openGlResult = r.script.direct3DResult = c.setUpResult;
    r.Step();
    EXPECT_EQ(c.calls, r.log.calls);
    EXPECT_TRUE(r.log.messages.empty());
    EXPECT_TRUE(r.log.results.empty());
    EXPECT_TRUE(r.log.destroyed);
    if (c.failure) {
      EXPECT_EQ((std::vector<std::string>{c.failure}), r.log.failures);
      EXPECT_TRUE(r.log.reports.empty());
    } else {
      ASSERT_EQ(1u, r.log.reports.size());
      EXPECT_EQ(50.0, r.log.reports[0].score);  // 1 step of 100,000 lines in 2 s
      EXPECT_EQ("50K lines/sec", r.log.reportTexts[0]);
      EXPECT_EQ(1, r.log.reports[0].steps);
      EXPECT_EQ(2.0, r.log.reports[0].seconds);
    }
  }
}

// The record sees every step, in the second the driver's clock put it, and each phase's time
// where it went: the simulation, the frame (drawing unless the frame laps it itself), the status.
TEST(RunPlanTest, TheRecordTakesEveryStepAndItsPhases) {
  DrivenRun r;
  RunRecord record(2, FakeCounter, 1000);
  RunPlan plan;
  const RunConfig choices{1, 1, 0, 0};
  plan.choices = &choices;
  plan.seconds = 2;
  plan.unattended = true;
  plan.record = &record;
  r.plan = &plan;
  r.script.clock = {0, 300, 900, 1200, 1999, 2001};
  r.script.simTicks = 3;
  r.script.frameTicks = 20;
  r.script.statusTicks = 1;
  for (int i = 0; i < 5 && !r.log.destroyed; ++i) r.Step();
  ASSERT_TRUE(r.log.destroyed);
  ASSERT_EQ(1u, r.log.reports.size());
  EXPECT_EQ(5, r.log.reports[0].steps);
  EXPECT_EQ(5, record.Steps());
  EXPECT_EQ((std::vector<int32_t>{2, 3}), record.StepsPerSecond());
  EXPECT_DOUBLE_EQ(3.0, record.PhaseMeanMs(PhaseSimulation));
  EXPECT_DOUBLE_EQ(20.0, record.PhaseMeanMs(PhaseDrawing));
  EXPECT_DOUBLE_EQ(1.0, record.PhaseMeanMs(PhaseStatus));
  EXPECT_DOUBLE_EQ(0.0, record.PhaseMeanMs(PhaseShading));
  EXPECT_DOUBLE_EQ(24.0, record.MeanStepMs());
  ASSERT_NE(nullptr, record.Phases());
  EXPECT_EQ(std::vector<PhaseClock *>(5, record.Phases()), r.log.framePhases)
      << "each frame laps the record's clock";
}

}  // namespace
