// The run driver against a fake main window: its shell side, its run state and a fake clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/run_driver.h"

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
};

// What the driver asked, in order. It lives outside the window, which is deleted when destroyed.
struct Log {
  std::vector<std::string> calls;
  std::vector<std::string> statusTexts, messages, results;
  RunConfig shown{};
  size_t clockReads = 0;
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
  void SimulateStep() override { Called("sim"); }
  void RenderFrame() override { Called("frame"); }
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
  FakeWindow *window = new FakeWindow(script, log);
  ~DrivenRun() {
    if (!log.destroyed) delete window;
  }
  void Step() {
    ASSERT_FALSE(log.destroyed) << "no step comes once the window is gone";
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

}  // namespace
