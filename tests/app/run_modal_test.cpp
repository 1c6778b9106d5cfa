// The run's modal calls in-process, driven as a user would from inside their loops: the main
// window closed while each is up, and the OpenGL failure box.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <ostream>
#include <string>
#include <vector>

#include "app/strand_app.h"
#include "app/strand_dlg.h"
#include "res/resource.h"
#include "tests/app/import_slot.h"

// The deleted main window is kept, filled with 0xDD, so that a later call through it faults and a
// later write to it shows.
namespace {
void *watchedObject = nullptr;
bool watchedDeleted = false;

// Not inlined: inlined into a small object's delete, GCC takes the watched object's memset for a
// write past that object (-Warray-bounds) although the pointers differ there.
__attribute__((noinline)) void Release(void *p) {
  if (p != nullptr && p == watchedObject) {
    std::memset(p, 0xDD, sizeof(CStrandDlg));
    watchedDeleted = true;
    return;
  }
  std::free(p);
}
}  // namespace
void *operator new(size_t size) {
  if (void *p = std::malloc(size != 0 ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void *p) noexcept { Release(p); }
void operator delete(void *p, size_t) noexcept { Release(p); }

extern "C" {
KELVANE_CRT_IMPORT_SLOT(clock);
KELVANE_IMPORT_SLOT(wglMakeCurrent, 8);
}

namespace {

const wchar_t OptionsTitle[] = L"測定項目";
const wchar_t ResultsTitle[] = L"測定結果";

// What the user does once a window with the title is up; the script runs from a timer, which
// the modal loops deliver.
struct Action {
  std::wstring title;
  std::function<void(HWND)> act;
};
std::vector<Action> script;
size_t nextAction = 0;

struct TitleSearch {
  const std::wstring *title;
  HWND found;
};

BOOL CALLBACK MatchVisibleTitle(HWND window, LPARAM param) {
  auto *search = reinterpret_cast<TitleSearch *>(param);
  wchar_t text[64] = {};
  GetWindowTextW(window, text, 64);
  if (!IsWindowVisible(window) || *search->title != text) return TRUE;
  search->found = window;
  return FALSE;
}

HWND VisibleWindowOfThisThread(const std::wstring &title) {
  TitleSearch search{&title, nullptr};
  EnumThreadWindows(GetCurrentThreadId(), MatchVisibleTitle, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// A step that waits this long failed: the main window is closed, which ends any modal loop.
constexpr DWORD PatienceMs = 15000;
DWORD waitingSince = 0;
HWND scriptedMain = nullptr;

void CALLBACK PlayScript(HWND, UINT, UINT_PTR, DWORD) {
  if (nextAction >= script.size()) return;
  if (HWND window = VisibleWindowOfThisThread(script[nextAction].title)) {
    script[nextAction++].act(window);
    waitingSince = GetTickCount();
  } else if (GetTickCount() - waitingSince > PatienceMs) {
    ADD_FAILURE() << "no window titled as step " << nextAction << " of the script";
    nextAction = script.size() + 1;
    PostMessageW(scriptedMain, WM_CLOSE, 0, 0);
  }
}

// The run's clock: the start, then 100 s later, so that the first step ends the run.
int readings = 0;
clock_t __cdecl ClockOfAShortRun() { return readings++ == 0 ? 1000 : 1000 + 100000; }

BOOL WINAPI MakeCurrentFails(HDC, HGLRC) {
  SetLastError(ERROR_INVALID_HANDLE);
  return FALSE;
}

void Click(HWND dialog, int id) { SendMessageW(GetDlgItem(dialog, id), BM_CLICK, 0, 0); }

std::wstring ControlText(HWND dialog, int id) {
  wchar_t text[256] = {};
  GetDlgItemTextW(dialog, id, text, 256);
  return text;
}

// The icon a message box shows, from its icon control.
HICON BoxIcon(HWND box) {
  HICON icon = nullptr;
  for (HWND c = GetWindow(box, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
    if ((GetWindowLongW(c, GWL_STYLE) & SS_TYPEMASK) == SS_ICON)
      icon = reinterpret_cast<HICON>(SendMessageW(c, STM_GETICON, 0, 0));
  return icon;
}

// The texts of a message box's buttons.
std::vector<std::wstring> BoxButtons(HWND box) {
  std::vector<std::wstring> buttons;
  for (HWND c = GetWindow(box, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    wchar_t name[32] = {}, text[64] = {};
    GetClassNameW(c, name, 32);
    GetWindowTextW(c, text, 64);
    if (_wcsicmp(name, L"Button") == 0 && IsWindowVisible(c)) buttons.push_back(text);
  }
  return buttons;
}

class RunModalTest : public testing::Test {
 protected:
  void SetUp() override {
    realClock = __imp_clock;
    realMakeCurrent = __imp_wglMakeCurrent;
    SetImport(&__imp_clock, &ClockOfAShortRun);
    readings = 0;
    dialog = new CStrandDlg(theApp.session);
    ASSERT_TRUE(dialog->Create(IDD_MAIN));
    dialog->ShowWindow(SW_SHOW);
    theApp.m_pMainWnd = dialog;
    window = dialog->m_hWnd;
    watchedObject = dialog;
    watchedDeleted = false;
    script.clear();
    nextAction = 0;
  }
  void TearDown() override {
    KillTimer(nullptr, timer);
    SetImport(&__imp_clock, realClock);
    SetImport(&__imp_wglMakeCurrent, realMakeCurrent);
    if (IsWindow(window)) DestroyWindow(window);
    watchedObject = nullptr;
    MSG msg;
    while (PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
    }
  }
  // One idle call, as the application makes it, with the user following the script.
  void DriveStep() {
    scriptedMain = window;
    waitingSince = GetTickCount();
    timer = SetTimer(nullptr, 0, 20, &PlayScript);
    ASSERT_EQ(dialog, theApp.session.mainDialog);
    theApp.session.mainDialog->DriveStep();
    KillTimer(nullptr, timer);
    timer = 0;
  }
  // The window is gone, the program ends with 0, and nothing was written to the deleted object.
  void ExpectEnded() {
    EXPECT_EQ(script.size(), nextAction) << "the script did not play out";
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(nullptr, theApp.session.mainDialog);
    EXPECT_EQ(nullptr, theApp.m_pMainWnd);
    MSG msg;
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(0, int(msg.wParam));
    ASSERT_TRUE(watchedDeleted);
    const auto *bytes = static_cast<const unsigned char *>(static_cast<void *>(dialog));
    EXPECT_TRUE(std::all_of(bytes, bytes + sizeof(CStrandDlg), [](unsigned char b) {
      return b == 0xDD;
    })) << "the deleted window was written to";
  }

  CStrandDlg *dialog = nullptr;
  HWND window = nullptr;
  UINT_PTR timer = 0;
  decltype(&::clock) realClock = nullptr;
  decltype(&::wglMakeCurrent) realMakeCurrent = nullptr;
};

// WM_CLOSE, as a task manager's end task or a log-off sends it, while each modal call is up.
enum class ClosedDuring { Options, FailureBox, Results };
struct ClosedCase {
  const char *name;
  ClosedDuring modal;
};
void PrintTo(const ClosedCase &c, std::ostream *out) { *out << c.name; }

class WindowClosedTest : public RunModalTest, public testing::WithParamInterface<ClosedCase> {};

TEST_P(WindowClosedTest, DuringAModalCallTheProgramEndsCleanly) {
  const HWND main = window;
  const auto closeMain = [main](HWND) { PostMessageW(main, WM_CLOSE, 0, 0); };
  switch (GetParam().modal) {
    case ClosedDuring::Options:
      script = {{OptionsTitle, closeMain}};
      break;
    case ClosedDuring::FailureBox:
      // Start with OpenGL, whose set-up fails, and close the window while its box is up.
      script = {{OptionsTitle, [](HWND options) {
                   SetImport(&__imp_wglMakeCurrent, &MakeCurrentFails);
                   Click(options, IDOK);
                 }},
                {static_cast<const wchar_t *>(theApp.m_pszAppName), closeMain}};
      break;
    case ClosedDuring::Results:
      // Physics only: the one step of the short run, then the window closed behind the results.
      script = {{OptionsTitle, [](HWND options) {
                   Click(options, IDC_GRAPHICS_ON);
                   Click(options, IDOK);
                 }},
                {ResultsTitle, [closeMain](HWND results) {
                   EXPECT_EQ(L"1K lines/sec", ControlText(results, IDC_RESULT_TEXT));
                   closeMain(results);
                 }}};
      break;
  }
  DriveStep();
  ExpectEnded();
}

INSTANTIATE_TEST_SUITE_P(ModalCalls, WindowClosedTest,
                         testing::Values(ClosedCase{"OptionsDialog", ClosedDuring::Options},
                                         ClosedCase{"FailureBox", ClosedDuring::FailureBox},
                                         ClosedCase{"ResultsDialog", ClosedDuring::Results}),
                         [](const testing::TestParamInfo<ClosedCase> &info) {
                           return std::string(info.param.name);
                         });

// A context that cannot be made current is a failed set-up: the OpenGL failure box, an OK box
// with the exclamation icon owned by the main window and captioned with the program's name;
// after OK the window goes.
TEST_F(RunModalTest, AContextThatCannotBeMadeCurrentShowsTheOpenGlFailure) {
  bool boxSeen = false;
  script = {
      {OptionsTitle, [](HWND options) {
         SetImport(&__imp_wglMakeCurrent, &MakeCurrentFails);
         Click(options, IDOK);
       }},
      {static_cast<const wchar_t *>(theApp.m_pszAppName), [&](HWND box) {
         boxSeen = true;
         wchar_t text[64] = {};
         GetDlgItemTextW(box, 0xFFFF, text, 64);
         EXPECT_STREQ(L"OpenGLの初期化に失敗しました", text);
         EXPECT_EQ(LoadIconW(nullptr, IDI_EXCLAMATION), BoxIcon(box));
         EXPECT_EQ(std::vector<std::wstring>{L"OK"}, BoxButtons(box));
         EXPECT_EQ(window, GetWindow(box, GW_OWNER));
         EXPECT_FALSE(IsWindowEnabled(window));
         PostMessageW(box, WM_COMMAND, IDOK, 0);
       }},
  };
  DriveStep();
  EXPECT_TRUE(boxSeen);
  ExpectEnded();
}

}  // namespace
