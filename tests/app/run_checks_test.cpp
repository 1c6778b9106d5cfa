// The main window's end of an unattended run: the result file says whether the simulation
// computed the right thing; a run whose state was corrupted is marked invalid there, says so on
// the standard error stream and ends with exit code 4.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "run/command_line.h"
#include "app/console_text.h"
#include "app/strand_app.h"
#include "app/strand_dlg.h"
#include "res/resource.h"
#include "sim/step.h"
#include "sim/strand_store.h"

namespace {

using nlohmann::json;

// RunRecord is handed this function as its clock. The tick count is unsigned, so widening it to 64
// bits never gives a negative reading.
int64_t Milliseconds() { return int64_t(GetTickCount()); }

// A file that cannot be opened reads as an empty string, the same as an empty file. For the result
// file that makes json::parse throw, which fails the test.
std::string Read(const std::wstring &path) {
  std::ifstream in(path.c_str(), std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// With a rate of 100 per step over one second, 30 steps give the score of 3000 that the test
// expects in the result file.
constexpr int32_t RunSteps = 30;

struct Case {
  const char *name;
  int32_t physicsOn;
  bool corrupt;  // one position changed after the last step
  int exitCode;
  const char *result;
};
void PrintTo(const Case &c, std::ostream *os) { *os << c.name; }

class RunChecksTest : public testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    wchar_t folder[MAX_PATH];
    GetTempPathW(MAX_PATH, folder);
    const std::wstring stem = std::wstring(folder) + L"kelvane-checks-" +
                              std::to_wstring(GetCurrentProcessId()) + L"-";
    resultPath = stem + L"result.json";
    errorPath = stem + L"stderr.txt";
    // A file left by an earlier process with the same id must not pass for this run's result.
    DeleteFileW(resultPath.c_str());
    theApp.session.commandLine = CommandLine{};
    theApp.session.commandLine.resultPath = Utf8(resultPath.c_str());
    theApp.session.commandLine.seconds = 1;
    theApp.session.record = std::make_unique<RunRecord>(1, Milliseconds, 1000);
    theApp.session.runStart = RunStartNote{};
    // Neither -1 nor false is an expected outcome, so the test's checks can pass only if
    // ReportResult sets both.
    theApp.session.exitCode = -1;
    theApp.session.outcomeReported = false;
    // The run draws from an unseeded generator, as a program's one does.
    std::srand(1);
    dialog = new CStrandDlg(theApp.session);
    ASSERT_TRUE(dialog->Create(IDD_MAIN));
    window = dialog->m_hWnd;
  }
  void TearDown() override {
    if (IsWindow(window)) DestroyWindow(window);
    MSG msg;
    // A WM_QUIT left in the thread's queue would reach the next case's message handling, so it is
    // taken out here.
    while (PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
    }
    theApp.session.record.reset();
    theApp.session.runStart = RunStartNote{};
    theApp.session.commandLine = CommandLine{};
    DeleteFileW(resultPath.c_str());
    DeleteFileW(errorPath.c_str());
  }
  CStrandDlg *dialog = nullptr;
  HWND window = nullptr;
  std::wstring resultPath, errorPath;
};

TEST_P(RunChecksTest, TheResultSaysWhetherTheComputationWasRight) {
  const Case &c = GetParam();
  RunShell &shell = *dialog;
  dialog->physicsOn = c.physicsOn;
  dialog->physicsKind = Sse;
  dialog->graphicsOn = 0;
  shell.TimedRunStarts();
  theApp.session.record->Start();
  // The record counts all 30 steps even with physics off; only the simulation call is left out.
  for (int32_t n = 0; n < RunSteps; ++n) {
    theApp.session.record->StepBegins();
    if (c.physicsOn) dialog->SimulateStep();
    theApp.session.record->StepEnds(0.5);
  }
  // The change comes after the last step, so the SSE check stays valid and only the replay finds
  // the difference. The message must name this same place: ring 3, point 19, strand 42.
  if (c.corrupt) posZ[PointIndex(3, 19, 42)] += 1e-3f;

  HANDLE errorFile = CreateFileW(errorPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                 CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  // Asserted before the standard error handle is swapped, so a failed open leaves the process's
  // own handle in place.
  ASSERT_NE(INVALID_HANDLE_VALUE, errorFile);
  const HANDLE standardError = GetStdHandle(STD_ERROR_HANDLE);
  SetStdHandle(STD_ERROR_HANDLE, errorFile);
  shell.ReportResult({RunSteps * 100.0, "3000K lines/sec", RunSteps, 1.0});
  // Restored before the expectations run, because a failing ASSERT returns from the test at once
  // and would leave the stream redirected.
  SetStdHandle(STD_ERROR_HANDLE, standardError);
  CloseHandle(errorFile);

  EXPECT_TRUE(theApp.session.outcomeReported);
  EXPECT_EQ(c.exitCode, theApp.session.exitCode);
  const json file = json::parse(Read(resultPath));
  EXPECT_EQ("ok", file["status"]) << "an invalid run keeps its score";
  EXPECT_EQ(3000.0, file["score"].get<double>());
  const json &validation = file["validation"];
  EXPECT_EQ(c.result, validation["result"]) << validation.dump(2);
  const std::string said = Read(errorPath);
  if (c.exitCode == ExitRunInvalid) {
    EXPECT_EQ(0u, said.find("GLKelvane: INVALID: the simulation computed a wrong result: ")) << said;
    EXPECT_NE(std::string::npos, said.find("posZ ring 3 point 19 strand 42")) << said;
    EXPECT_NE(std::string::npos, said.find("(replay)")) << said;
  } else {
    EXPECT_EQ("", said);
  }
  if (c.physicsOn) {
    // This has to be an ASSERT: the lines below index entries 0 and 1, and indexing a const json
    // array past its end is undefined.
    ASSERT_EQ(2u, validation["checks"].size()) << validation.dump(2);
    EXPECT_EQ("valid", validation["checks"][0]["result"]) << "the SSE step itself is right";
    EXPECT_EQ(RunSteps, validation["checks"][1]["steps"]);
  } else {
    EXPECT_EQ("physics off: no simulation ran", validation["reason"]);
  }
  const json &load = file["machineLoad"];
  ASSERT_TRUE(load.is_object()) << file.dump(2);
  EXPECT_GE(load["otherShare"].get<double>(), 0.0);
  EXPECT_LE(load["otherShare"].get<double>(), 1.0);
}

// Corruption is paired only with physics on, since without a simulation the result is "not
// checked".
INSTANTIATE_TEST_SUITE_P(Runs, RunChecksTest,
                         testing::Values(Case{"Right", 1, false, ExitRunDone, "valid"},
                                         Case{"Corrupted", 1, true, ExitRunInvalid, "invalid"},
                                         Case{"PhysicsOff", 0, false, ExitRunDone, "not checked"}),
                         [](const testing::TestParamInfo<Case> &info) {
                           return std::string(info.param.name);
                         });

}  // namespace
