// The program's start when the system refuses what the run needs before it begins (a worker
// thread, the main window): a set-up failure with its message on the standard error stream and
// in the result file (or a message box in a windowed run), exit code 3, never an abort.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

#include "app/console_text.h"
#include "app/strand_app.h"
#include "tests/app/import_slot.h"

extern "C" {
KELVANE_IMPORT_SLOT(GetCommandLineW, 0);
KELVANE_IMPORT_SLOT(CreateDialogParamW, 20);
KELVANE_CRT_IMPORT_SLOT(_beginthreadex);
}

namespace {

std::wstring commandLine;
LPWSTR WINAPI CommandLineSeen() { return &commandLine[0]; }

// The C run-time's answer when the system has no room for another thread.
uintptr_t __cdecl RefuseThread(void *, unsigned, unsigned(__stdcall *)(void *), void *, unsigned,
                               unsigned *) {
  errno = EAGAIN;
  return 0;
}

// A display that does not answer: no window at all.
HWND WINAPI RefuseWindow(HINSTANCE, LPCWSTR, HWND, DLGPROC, LPARAM) {
  SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return nullptr;
}

struct Refusal {
  const char *name;
  bool thread, window;
  bool unattended;  // with --result FILE; else the message shows in a box as well
  const char *says;  // how the message begins
};

// The text of the message box on this thread, which the timer closes once it shows.
std::wstring boxText;
BOOL CALLBACK CloseBox(HWND window, LPARAM) {
  wchar_t className[16] = L"";
  GetClassNameW(window, className, 16);
  if (std::wstring(className) != L"#32770" || !IsWindowVisible(window)) return TRUE;
  wchar_t text[512] = L"";
  GetDlgItemTextW(window, 0xFFFF, text, 512);
  boxText = text;
  PostMessageW(window, WM_COMMAND, IDOK, 0);
  return FALSE;
}
void CALLBACK LookForBox(HWND, UINT, UINT_PTR, DWORD) {
  EnumThreadWindows(GetCurrentThreadId(), CloseBox, 0);
}
void PrintTo(const Refusal &r, std::ostream *os) { *os << r.name; }

std::string Read(const std::wstring &path) {
  std::ifstream in(path.c_str(), std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class StartFailureTest : public testing::TestWithParam<Refusal> {
 protected:
  void SetUp() override {
    wchar_t folder[MAX_PATH];
    GetTempPathW(MAX_PATH, folder);
    const std::wstring stem = std::wstring(folder) + L"kelvane-start-" +
                              std::to_wstring(GetCurrentProcessId()) + L"-";
    resultPath = stem + L"result.json";
    errorPath = stem + L"stderr.txt";
    DeleteFileW(resultPath.c_str());
  }
  void TearDown() override {
    DeleteFileW(resultPath.c_str());
    DeleteFileW(errorPath.c_str());
  }
  std::wstring resultPath, errorPath;
};

TEST_P(StartFailureTest, IsASetUpFailureWithItsMessage) {
  const Refusal &r = GetParam();
  commandLine = L"GLKelvane.exe --threads 2 --graphics off --seconds 1";
  if (r.unattended) commandLine += L" --result \"" + resultPath + L"\"";
  boxText.clear();
  const UINT_PTR timer = SetTimer(nullptr, 0, 50, LookForBox);
  HANDLE errorFile = CreateFileW(errorPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                 CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, errorFile);
  const HANDLE standardError = GetStdHandle(STD_ERROR_HANDLE);
  SetStdHandle(STD_ERROR_HANDLE, errorFile);
  const auto realCommandLine = __imp_GetCommandLineW;
  const auto realCreateDialog = __imp_CreateDialogParamW;
  const auto realBeginThread = __imp__beginthreadex;
  SetImport(&__imp_GetCommandLineW, &CommandLineSeen);
  if (r.thread) SetImport(&__imp__beginthreadex, &RefuseThread);
  if (r.window) SetImport(&__imp_CreateDialogParamW, &RefuseWindow);

  // As the program starts: InitInstance is called once in a process, here once per case.
  theApp.session.plan = RunPlan{};
  theApp.session.record.reset();
  theApp.session.exitCode = -1;
  theApp.session.outcomeReported = false;
  const BOOL started = theApp.InitInstance();
  const int exitCode = theApp.ExitInstance();

  SetImport(&__imp_GetCommandLineW, realCommandLine);
  SetImport(&__imp_CreateDialogParamW, realCreateDialog);
  SetImport(&__imp__beginthreadex, realBeginThread);
  SetStdHandle(STD_ERROR_HANDLE, standardError);
  CloseHandle(errorFile);
  KillTimer(nullptr, timer);

  EXPECT_FALSE(started);
  EXPECT_EQ(nullptr, theApp.m_pMainWnd);
  EXPECT_EQ(3, exitCode);
  const std::string said = Read(errorPath);
  EXPECT_EQ(0u, said.find(std::string("GLKelvane: ") + r.says)) << said;
  EXPECT_EQ(1, std::count(said.begin(), said.end(), '\n')) << "one line: " << said;
  const std::string message = said.substr(11, said.find_first_of("\r\n") - 11);
  if (!r.unattended) {
    EXPECT_EQ(message, Utf8(boxText.c_str())) << "the box says what the line says";
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(resultPath.c_str()));
    return;
  }
  EXPECT_TRUE(boxText.empty()) << "a box in an unattended run";
  const std::string file = Read(resultPath);
  EXPECT_NE(std::string::npos, file.find("\"status\": \"error\"")) << file;
  EXPECT_NE(std::string::npos, file.find("\"error\": \"" + message + "\"")) << file;
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, StartFailureTest,
    testing::Values(
        Refusal{"WorkerThread", true, false, true, "cannot start worker thread 1 of 1: "},
        Refusal{"WorkerThreadInAWindowedRun", true, false, false,
                "cannot start worker thread 1 of 1: "},
        Refusal{"MainWindow", false, true, true, "cannot create the main window: error 1400"}),
    [](const testing::TestParamInfo<Refusal> &info) { return std::string(info.param.name); });

}  // namespace
