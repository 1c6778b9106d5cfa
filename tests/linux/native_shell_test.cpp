// The native shell's run over RunShell: a fake surface and a fake clock in place of X and EGL,
// OpenGL recorded, the outcome read from its streams and its result file.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "linux/msvcrt_rand.h"
#include "linux/native_shell.h"
#include "sim/strand_store.h"
#include "tests/draw/gl_recorder.h"

namespace {

using json = nlohmann::json;
using recorder::Fn;

// What the surface was asked, outside it: the shell releases and deletes it.
struct SurfaceLog {
  int initOpenGl = 0, presents = 0, releases = 0, looks = 0;
  int framesEndedByFinish = 0;  // presents that came right after the frame's glFinish
  std::vector<std::string> texts;
  std::vector<bool> transparent;
  bool usedAfterRelease = false;
};

// How the fake surface answers.
struct SurfaceScript {
  bool openGlWorks = true;
  std::string failure = "the X server :9 has no GLX";
  int endRequestedAtLook = -1;  // the look (0 the first) at which the user closes the window
  int corruptAtPresent = -1;    // the present after which a point of the store is moved
};

class FakeSurface final : public RunSurface {
 public:
  FakeSurface(const SurfaceScript &script, SurfaceLog &log) : script_(script), log_(log) {}
  bool InitOpenGl(std::string &reason) override {
    Use();
    ++log_.initOpenGl;
    if (!script_.openGlWorks) reason = script_.failure;
    return script_.openGlWorks;
  }
  void PresentFrame() override {
    Use();
    if (log_.presents++ == script_.corruptAtPresent) posX[1234] += 0.5f;
    if (!recorder::calls.empty() && recorder::calls.back().fn == Fn::Finish)
      ++log_.framesEndedByFinish;
    recorder::calls.clear();  // a frame's 200,000 calls are enough to look at
  }
  void DrawStatusText(int x, int y, const char *text, int length, bool transparent) override {
    Use();
    EXPECT_EQ(10, x);
    EXPECT_EQ(10, y);
    log_.texts.emplace_back(text, size_t(length));
    log_.transparent.push_back(transparent);
  }
  bool EndRequested() override {
    Use();
    return log_.looks++ == script_.endRequestedAtLook;
  }
  void Release() override { ++log_.releases; }
  SurfaceFacts Facts() const override { return {350, 327, "Fake X 1", "GLX 1.4"}; }

 private:
  void Use() {
    if (log_.releases) log_.usedAfterRelease = true;
  }
  const SurfaceScript &script_;
  SurfaceLog &log_;
};

// The run clock: each reading 40 ms after the last.
int32_t fakeMs = 0;
int32_t FakeClock() { return fakeMs += 40; }
int64_t fakeTicks = 0;
int64_t FakeCounter() { return fakeTicks += 7; }

// The machine's processor times: one second of four processors a reading, half of it others'.
uint64_t timesRead = 0;
ProcessorTimes FakeTimes() {
  ProcessorTimes t;
  t.known = true;
  ++timesRead;
  t.wall = timesRead * 10000000;
  t.systemBusy = timesRead * 20000000;
  t.systemIdle = timesRead * 20000000;
  t.processBusy = timesRead * 10000000;
  return t;
}

// A whole program run on the fakes: its exit code, what it wrote, the surface's log.
struct NativeRunCase {
  std::vector<std::string> args;
  SurfaceScript script;
  bool withSurface = true;
  std::string surfaceFailure;
  volatile std::sig_atomic_t stopAtStart = 0;
};

NativeRunCase Args(std::vector<std::string> args) {
  NativeRunCase c;
  c.args = std::move(args);
  return c;
}

struct Outcome {
  int exitCode;
  std::string out, err;
  SurfaceLog log;
};

std::string ReadAll(std::FILE *f) {
  std::string text;
  std::rewind(f);
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) text.append(buffer, n);
  std::fclose(f);
  return text;
}

Outcome RunOn(const NativeRunCase &c) {
  CommandLine line;
  EXPECT_EQ(int(CommandLineOutcome::Run),
            int(ParseCommandLine(c.args, line, 4, ProgramKind::Linux).outcome));
  Outcome o{};
  std::FILE *out = std::tmpfile(), *err = std::tmpfile();
  {
    NativeRun run{&line, nullptr,   c.surfaceFailure, FakeClock, FakeCounter, 1000,
                  FakeTimes, "linux64", out, err};
    if (c.withSurface) run.surface = std::make_unique<FakeSurface>(c.script, o.log);
    fakeMs = 1000;
    // Each run as the first of its process, whose generator and zeroed store the known answers
    // start from.
    MsvcrtSrand(1);
    strandStore = StrandStore{};
    NativeShell shell(std::move(run));
    o.exitCode = shell.Run(&c.stopAtStart);
    EXPECT_TRUE(shell.Ended());
  }
  o.out = ReadAll(out);
  o.err = ReadAll(err);
  EXPECT_FALSE(o.log.usedAfterRelease) << "the surface was used after its release";
  return o;
}

class NativeShellTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/kelvane-native-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(pattern));
    dir = pattern;
    recorder::calls.clear();
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  json Result() const {
    std::ifstream file(dir + "/r.json");
    return json::parse(file);
  }
  std::string ResultPath() const { return dir + "/r.json"; }
  std::string dir;
};

// One drawn run for each way the native program draws: every step a frame finished, then
// presented, then the status line over it without a background, and the result file.
TEST_F(NativeShellTest, ADrawnRunPresentsEveryFrameThenItsStatusLineAndWritesItsResult) {
  for (const char *graphics : {"opengl", "offscreen"}) {
    SCOPED_TRACE(graphics);
    const Outcome o = RunOn(Args({"--physics", "sse", "--graphics", graphics, "--seconds", "2",
                                  "--result", ResultPath()}));
    EXPECT_EQ(0, o.exitCode) << o.err;
    EXPECT_EQ("", o.err);
    EXPECT_EQ("", o.out);
    EXPECT_EQ(1, o.log.initOpenGl);
    // The clock moves 40 ms a reading, one before the run: 2 s take 50 steps.
    ASSERT_EQ(50u, o.log.texts.size());
    EXPECT_EQ("Step: 0 Time: 0.04 / 2 ", o.log.texts.front());
    EXPECT_EQ("Step: 49 Time: 2 / 2 ", o.log.texts.back());
    EXPECT_EQ(50, o.log.presents);
    EXPECT_EQ(50, o.log.framesEndedByFinish);
    EXPECT_EQ(std::vector<bool>(50, true), o.log.transparent);
    EXPECT_EQ(1, o.log.releases);
    const json r = Result();
    EXPECT_EQ("ok", r["status"]);
    EXPECT_EQ("linux64", r["program"]["build"]);
    EXPECT_EQ(json({{"physics", "sse"}, {"graphics", graphics}, {"seconds", 2}, {"threads", 1}}),
              r["choices"]);
    EXPECT_EQ(50, r["steps"]);
    EXPECT_EQ("2500K lines/sec", r["scoreText"]);
    // 0.04 to 0.96 s in the first second, 1.0 s on in the last one.
    EXPECT_EQ(json({24, 26}), r["stepsPerSecond"]);
    EXPECT_TRUE(r["machine"]["windows"].is_null());
    EXPECT_EQ("Fake X 1", r["machine"]["linux"]["xServer"]);
    EXPECT_EQ("GLX 1.4", r["machine"]["linux"]["openglBinding"]);
    EXPECT_EQ(json({350, 327}), r["machine"]["clientSize"]);
    // Checked after the run: the computation replayed, the machine's load from its two readings.
    EXPECT_EQ("valid", r["validation"]["result"]) << r["validation"];
    EXPECT_EQ(0.25, r["machineLoad"]["otherShare"]) << r["machineLoad"];
  }
}

// A point moved behind the simulation's back: the result is written, says so, and the exit code
// is 4.
TEST_F(NativeShellTest, AWrongComputationIsFoundAfterTheRun) {
  NativeRunCase run = Args({"--physics", "sse", "--graphics", "offscreen", "--seconds", "1",
                            "--result", ResultPath()});
  run.script.corruptAtPresent = 10;
  const Outcome o = RunOn(run);
  EXPECT_EQ(4, o.exitCode);
  EXPECT_NE(std::string::npos,
            o.err.find("glkelvane: INVALID: the simulation computed a wrong result: "))
      << o.err;
  EXPECT_EQ("invalid", Result()["validation"]["result"]);
}

// Without drawing: no context, no frame, the status line on its opaque background; without a
// display it goes nowhere, and the run is the same.
TEST_F(NativeShellTest, ARunWithoutDrawingShowsOnlyItsStatusLine) {
  const Outcome o = RunOn(Args({"--physics", "c", "--graphics", "off", "--seconds", "1"}));
  EXPECT_EQ(0, o.exitCode) << o.err;
  EXPECT_EQ(0, o.log.initOpenGl);
  EXPECT_EQ(0, o.log.presents);
  EXPECT_EQ(std::vector<bool>(25, false), o.log.transparent);
  EXPECT_EQ("2500K lines/sec\n", o.out);

  NativeRunCase windowless = Args({"--physics", "c", "--graphics", "off", "--seconds", "1"});
  windowless.withSurface = false;
  const Outcome w = RunOn(windowless);
  EXPECT_EQ(0, w.exitCode) << w.err;
  EXPECT_EQ("2500K lines/sec\n", w.out);
}

// A set-up that fails: the Windows program's message with what this machine lacks, on the
// standard error stream and in the file, exit code 3, and no step.
TEST_F(NativeShellTest, AFailedSetUpSaysWhyAndEndsWithExitCodeThree) {
  struct Case {
    const char *name;
    bool withSurface, openGlWorks;
    const char *why;
  };
  const Case cases[] = {
      {"no display", false, true, "no X display (DISPLAY is not set)"},
      {"no GLX", true, false, "the X server :9 has no GLX"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    NativeRunCase run = Args({"--graphics", "opengl", "--result", ResultPath()});
    run.withSurface = c.withSurface;
    run.surfaceFailure = c.why;
    run.script.openGlWorks = c.openGlWorks;
    run.script.failure = c.why;
    const Outcome o = RunOn(run);
    const std::string message = std::string("OpenGLの初期化に失敗しました: ") + c.why;
    EXPECT_EQ(3, o.exitCode);
    EXPECT_EQ("glkelvane: " + message + "\n", o.err);
    EXPECT_TRUE(o.log.texts.empty());
    const json r = Result();
    EXPECT_EQ("error", r["status"]);
    EXPECT_EQ(message, r["error"]);
    EXPECT_FALSE(r.contains("score"));
  }
}

// Ended by the user or a signal before its time: no file, exit code 1, and a line that says so.
TEST_F(NativeShellTest, ARunEndedEarlyWritesNoResult) {
  struct Case {
    const char *name;
    int closedAtLook;
    bool signalled;
    size_t steps;
  };
  const Case cases[] = {{"closed", 3, false, 3}, {"signalled", -1, true, 0}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    NativeRunCase run =
        Args({"--physics", "sse", "--graphics", "opengl", "--result", ResultPath()});
    run.script.endRequestedAtLook = c.closedAtLook;
    run.stopAtStart = c.signalled;
    const Outcome o = RunOn(run);
    EXPECT_EQ(1, o.exitCode);
    EXPECT_EQ("glkelvane: the run ended before its time; no result was written\n", o.err);
    EXPECT_EQ(c.steps, o.log.texts.size());
    EXPECT_EQ(1, o.log.releases);
    EXPECT_FALSE(std::filesystem::exists(ResultPath()));
  }
}

// The result file's folder gone by the end of the run: the reason, exit code 1.
TEST_F(NativeShellTest, AResultThatCannotBeWrittenEndsWithExitCodeOne) {
  const std::string gone = dir + "/gone";
  std::filesystem::create_directory(gone);
  NativeRunCase run = Args({"--graphics", "off", "--seconds", "1", "--result", gone + "/r.json"});
  CommandLine line;
  ASSERT_EQ(int(CommandLineOutcome::Run),
            int(ParseCommandLine(run.args, line, 4, ProgramKind::Linux).outcome));
  std::filesystem::remove(gone);
  const Outcome o = RunOn(run);
  EXPECT_EQ(1, o.exitCode);
  EXPECT_NE(std::string::npos, o.err.find("glkelvane: cannot create " + gone + "/r.json: "))
      << o.err;
}

// The strand code draws from the Windows program's generator: msvcrt's first draws with the
// seed 1, through the C library's name too, so both programs start alike.
TEST(NativeRandTest, RandIsMsvcrtsUnseededSequence) {
  MsvcrtSrand(1);
  const int expected[] = {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358};
  for (const int e : expected) EXPECT_EQ(e, std::rand());
  MsvcrtSrand(1);
  for (const int e : expected) EXPECT_EQ(e, MsvcrtRand());
  MsvcrtSrand(1);
}

}  // namespace
