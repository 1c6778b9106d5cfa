// The run driver against a fake shell and a fake clock.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/run_driver.h"

namespace {

// Records what the driver asks of the shell; the main window "exists" until destroyed.
class FakeShell : public RunShell {
 public:
  RunConfig choice{1, 1, 0, 0};
  int dialogResult = 1;  // IDOK
  int openGlResult = 1, direct3DResult = 1;
  std::vector<int32_t> clock;  // successive readings; the last one repeats
  size_t clockRead = 0;
  RunConfig shown{};
  std::vector<std::string> calls, statusTexts, messages, results;
  bool destroyed = false;
  RunState *run = nullptr;

  void CreateClientDc() override { calls.push_back("dc"); }
  int RunOptionsDialog(RunConfig &config) override {
    calls.push_back("options");
    shown = config;
    config = choice;
    return dialogResult;
  }
  int InitOpenGl() override { calls.push_back("gl"); return openGlResult; }
  int InitDirect3D() override { calls.push_back("d3d"); return direct3DResult; }
  void ShowMessage(const char *text) override { messages.push_back(text); }
  void SimulateStep() override { calls.push_back("sim"); }
  void RenderFrame() override { calls.push_back("frame"); }
  int32_t ReadClock() override {
    const int32_t t = clock[std::min(clockRead, clock.size() - 1)];
    ++clockRead;
    return t;
  }
  void SetStatusBackgroundTransparent() override { calls.push_back("transparent"); }
  void SetStatusTextBlack() override { calls.push_back("black"); }
  void DrawStatusText(int x, int y, const char *text, int length) override {
    EXPECT_EQ(10, x);
    EXPECT_EQ(10, y);
    statusTexts.emplace_back(text, length);
  }
  void RunResultsDialog(const char *text) override { results.push_back(text); }
  void DestroyMainWindow() override {
    EXPECT_FALSE(destroyed);
    destroyed = true;
    // The window object and its run state are deleted now: poison them.
    *run = RunState{};
    run->firstCall = -12345;
  }
};

struct DrivenRun {
  RunState state;
  FakeShell shell;
  DrivenRun() { shell.run = &state; }
  void Step() { DriveStep(state, shell); }
};

TEST(RunDriverTest, FirstCallShowsTheDefaultsSetsUpOpenGlAndShowsStepZero) {
  DrivenRun r;
  r.shell.clock = {1000, 1015};
  r.Step();
  EXPECT_EQ(1, r.shell.shown.physicsOn);
  EXPECT_EQ(1, r.shell.shown.graphicsOn);
  EXPECT_EQ(0, r.shell.shown.physicsKind);
  EXPECT_EQ(0, r.shell.shown.graphicsApi);
  const std::vector<std::string> want = {"dc", "options", "gl", "sim", "frame", "transparent", "black"};
  EXPECT_EQ(want, r.shell.calls);
  ASSERT_EQ(1u, r.shell.statusTexts.size());
  EXPECT_EQ("Step: 0 Time: 0.015 / 100 ", r.shell.statusTexts[0]);
  EXPECT_EQ(0, r.state.firstCall);
  EXPECT_EQ(1, r.state.stepCount);
  EXPECT_EQ(1000, r.state.startClock);
  EXPECT_FALSE(r.shell.destroyed);
}

TEST(RunDriverTest, CancelAndBothChoicesOffEndTheProgramWithoutAMessage) {
  struct Case { int dialogResult; RunConfig choice; };
  const Case cases[] = {{2, {1, 1, 0, 0}}, {1, {0, 0, 2, 1}}};
  for (const Case &c : cases) {
    DrivenRun r;
    r.shell.clock = {0};
    r.shell.dialogResult = c.dialogResult;
    r.shell.choice = c.choice;
    r.Step();
    EXPECT_TRUE(r.shell.destroyed);
    EXPECT_TRUE(r.shell.messages.empty());
    EXPECT_TRUE(r.shell.results.empty());
    EXPECT_TRUE(r.shell.statusTexts.empty());
    EXPECT_EQ(0u, r.shell.clockRead);
  }
}

TEST(RunDriverTest, AFailingBackEndShowsItsMessageAndEndsTheProgram) {
  struct Case { int api; const char *message; };
  const Case cases[] = {{0, "OpenGLの初期化に失敗しました"}, {1, "Direct3Dの初期化に失敗しました"}};
  for (const Case &c : cases) {
    DrivenRun r;
    r.shell.clock = {0};
    r.shell.choice = {1, 1, 0, c.api};
    r.shell.openGlResult = r.shell.direct3DResult = 0;
    r.Step();
    ASSERT_EQ(1u, r.shell.messages.size());
    EXPECT_EQ(c.message, r.shell.messages[0]);
    EXPECT_TRUE(r.shell.destroyed);
    EXPECT_TRUE(r.shell.statusTexts.empty());
    EXPECT_TRUE(r.shell.results.empty());
  }
}

TEST(RunDriverTest, AnUnknownGraphicsApiSetsNothingUpButStillDrawsFrames) {
  DrivenRun r;
  r.shell.clock = {0, 5};
  r.shell.choice = {0, 1, 0, 7};
  r.Step();
  const std::vector<std::string> want = {"dc", "options", "frame", "transparent", "black"};
  EXPECT_EQ(want, r.shell.calls);
}

TEST(RunDriverTest, PhysicsOnlyRunsNoBackEndAndKeepsTheOpaqueBackground) {
  DrivenRun r;
  r.shell.clock = {0, 5, 10};
  r.shell.choice = {1, 0, 2, 0};
  r.Step();
  r.Step();
  const std::vector<std::string> want = {"dc", "options", "sim", "black", "sim", "black"};
  EXPECT_EQ(want, r.shell.calls);
  EXPECT_EQ(2, r.state.physicsKind);
  EXPECT_EQ("Step: 1 Time: 0.01 / 100 ", r.shell.statusTexts[1]);
}

TEST(RunDriverTest, GraphicsOnlyDrawsFramesWithoutSimulating) {
  DrivenRun r;
  r.shell.clock = {0, 1};
  r.shell.choice = {0, 1, 0, 0};
  r.Step();
  const std::vector<std::string> want = {"dc", "options", "gl", "frame", "transparent", "black"};
  EXPECT_EQ(want, r.shell.calls);
}

TEST(RunDriverTest, TheRunEndsAtOneHundredSecondsWithTheScore) {
  struct Case { int32_t lastTick; bool ends; };
  const Case cases[] = {{99999, false}, {100000, true}, {100001, true}};
  for (const Case &c : cases) {
    DrivenRun r;
    r.shell.clock = {500, 500 + c.lastTick};
    r.Step();
    EXPECT_EQ(c.ends, r.shell.destroyed) << c.lastTick;
    EXPECT_EQ(c.ends ? 1u : 0u, r.shell.results.size());
    if (c.lastTick == 100000) {
      EXPECT_EQ("1K lines/sec", r.shell.results.at(0));
    }
  }
}

TEST(RunDriverTest, TheLastStepIsCountedInTheScoreAndNothingIsTouchedAfterTheEnd) {
  DrivenRun r;
  r.shell.clock = {0};
  for (int i = 0; i < 12344; ++i) r.shell.clock.push_back(i);
  r.shell.clock.push_back(100016);
  for (int i = 0; i < 12345 && !r.shell.destroyed; ++i) r.Step();
  ASSERT_TRUE(r.shell.destroyed);
  ASSERT_EQ(1u, r.shell.results.size());
  EXPECT_EQ("12343K lines/sec", r.shell.results[0]);
  EXPECT_EQ(-12345, r.state.firstCall);  // left as the destroyed window left it
  EXPECT_EQ(0, r.state.stepCount);
}

TEST(RunDriverTest, TheClockDifferenceWrapsAsThirtyTwoBits) {
  DrivenRun r;
  r.shell.clock = {INT32_MAX - 4, INT32_MIN + 10};  // 15 ticks later
  r.Step();
  EXPECT_EQ("Step: 0 Time: 0.015 / 100 ", r.shell.statusTexts.at(0));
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
