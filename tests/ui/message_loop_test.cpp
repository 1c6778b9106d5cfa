// The application's message loop: the idle hook, nested modal loops, the end of the program.
#include <gtest/gtest.h>

#include <functional>

#include "tests/ui/ui_test_support.h"

namespace {

constexpr UINT_PTR TestTimer = 1;

// An idle call as long as a drawn frame: the loop looks at the queue before the next one.
void LongStep() { Sleep(CWinApp::LongIdleCallMilliseconds + 1); }

// Its idle hook records every count and follows a script, one entry per call.
class ScriptedApp : public CWinApp {
 public:
  std::vector<LONG> counts;
  std::vector<std::function<BOOL()>> script;
  bool nested = false;  // set while a modal dialog or a message box runs
  bool calledWhileNested = false;

  BOOL OnIdle(LONG count) override {
    if (nested) calledWhileNested = true;
    const size_t call = counts.size();
    counts.push_back(count);
    // Past the script the hook ends the program, as the benchmark's does once the window is gone.
    if (call >= script.size()) {
      if (m_pMainWnd) m_pMainWnd->DestroyWindow();
      return FALSE;
    }
    return script[call]();
  }
};

// A main window whose timer is one real message.
class TimedMainDlg : public TestMainDlg {
 public:
  int ticks = 0;
  const MessageMap *GetMessageMap() const override { return &messageMap; }
  static const MessageMapEntry entries[];
  static const MessageMap messageMap;

 private:
  void OnTimer() {
    KillTimer(m_hWnd, TestTimer);
    ++ticks;
  }
};
const MessageMapEntry TimedMainDlg::entries[] = {OnMessage<&TimedMainDlg::OnTimer>(WM_TIMER)};
const MessageMap TimedMainDlg::messageMap = MakeMessageMap(TestMainDlg::messageMap, entries);

// Closes itself after a few ticks of its timer, which only its nested loop can deliver.
class TickingDlg : public CDialog {
 public:
  TickingDlg() : CDialog(IDD_TEST_BUTTONS) {}
  int ticks = 0;
  BOOL OnInitDialog() override {
    SetTimer(m_hWnd, TestTimer, 10, nullptr);
    return CDialog::OnInitDialog();
  }
  const MessageMap *GetMessageMap() const override { return &messageMap; }
  static const MessageMapEntry entries[];
  static const MessageMap messageMap;

 private:
  void OnTimer() {
    if (++ticks == 3) EndDialog(IDOK);
  }
};
const MessageMapEntry TickingDlg::entries[] = {OnMessage<&TickingDlg::OnTimer>(WM_TIMER)};
const MessageMap TickingDlg::messageMap = MakeMessageMap(CDialog::messageMap, entries);

struct MainWindowRun {
  ScriptedApp app;
  TimedMainDlg main;
  MainWindowRun() {
    EXPECT_TRUE(main.Create(IDD_TEST_MAIN));
    main.ShowWindow(SW_SHOW);
    app.m_pMainWnd = &main;
    // What showing the window queues arrives from the X server over a while on a loaded
    // machine; the counts are exact only once it has all been handled.
    for (int quiet = 0; quiet < 4; ++quiet) {
      MSG msg;
      if (PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE)) quiet = -1;
      PumpPending();
      Sleep(50);
    }
  }
};

TEST(MessageLoopTest, IdleCountsUpUntilFalseAndRestartsAfterARealMessage) {
  MainWindowRun r;
  HWND main = r.main.m_hWnd;
  r.app.script = {
      [] { return TRUE; },
      [main] {
        InvalidateRect(main, nullptr, TRUE);  // a repaint is no restart
        LongStep();
        return TRUE;
      },
      [main] {
        PostMessageW(main, WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));  // nor is the mouse moving
        PostMessageW(main, WM_NCMOUSEMOVE, HTCAPTION, MAKELPARAM(5, 5));
        LongStep();
        return TRUE;
      },
      [main] {
        PostMessageW(main, WM_APP, 0, 0);
        LongStep();
        return TRUE;
      },
      [] { return TRUE; },
      [main] { SetTimer(main, TestTimer, 10, nullptr); return FALSE; },  // wait for the timer
  };
  EXPECT_EQ(0, r.app.Run());
  EXPECT_EQ((std::vector<LONG>{0, 1, 2, 3, 0, 1, 0}), r.app.counts);
  EXPECT_EQ(1, r.main.ticks);
  EXPECT_EQ((std::vector<std::string>{"PostNcDestroy"}), r.main.calls);
  EXPECT_TRUE(r.main.quitPostedBeforePostNcDestroy);
  EXPECT_EQ(nullptr, r.app.m_pMainWnd);
}

// The system's own word on whether this is Wine.
bool UnderWine() {
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

// The rule that is built: on Windows a message is taken before the next idle call; under Wine,
// amid short idle calls, it waits for the next look, one interval after the last. The first idle
// call follows a look, so a message posted in it waits the whole interval.
TEST(MessageLoopTest, AMessageAmidShortIdleCallsWaitsForTheNextLookOfTheRule) {
  const int interval = UnderWine() ? CWinApp::WineQueueLookMilliseconds : 0;
  ASSERT_EQ(interval, CWinApp::QueueLookMilliseconds());
  MainWindowRun r;
  HWND main = r.main.m_hWnd;
  LARGE_INTEGER frequency, posted{};
  QueryPerformanceFrequency(&frequency);
  double waitedMs = -1;
  size_t callsBetween = 0;
  r.app.script = {[&] {
    PostMessageW(main, WM_APP, 0, 0);
    QueryPerformanceCounter(&posted);
    return TRUE;
  }};
  // Each short call lasts at least 2 us, so that the script outlasts the interval on a quiet
  // machine too (a million bare calls can end before the next look).
  r.app.script.resize(1000000, [&] {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    if (r.app.counts.back() == 0) {  // the message came in
      waitedMs = double(now.QuadPart - posted.QuadPart) * 1000.0 / double(frequency.QuadPart);
      callsBetween = r.app.counts.size() - 2;
      r.main.DestroyWindow();
      return FALSE;
    }
    const LONGLONG until = now.QuadPart + frequency.QuadPart * 2 / 1000000 + 1;
    do QueryPerformanceCounter(&now);
    while (now.QuadPart < until);
    return TRUE;
  });
  EXPECT_EQ(0, r.app.Run());
  ASSERT_GE(waitedMs, 0.0) << "the message never restarted the idle count";
  if (interval == 0) {
    EXPECT_EQ(0u, callsBetween) << "an idle call ran while the message waited";
  } else {
    EXPECT_GT(callsBetween, 0u) << "the loop looked before an idle call within the interval";
    EXPECT_GE(waitedMs, interval - 0.5);
    // A loaded machine may hold the loop up for a while past the look that is due.
    EXPECT_LT(waitedMs, interval + 40.0);
  }
}

TEST(MessageLoopTest, RunReturnsTheQuitCode) {
  MainWindowRun r;
  r.app.script = {[] {
    PostQuitMessage(7);
    LongStep();
    return TRUE;
  }};
  EXPECT_EQ(7, r.app.Run());
  r.main.DestroyWindow();
}

// Closes the message box of this thread captioned as the application, checking its owner.
HWND expectedOwner = nullptr;
bool boxFoundWithOwner = false;
BOOL CALLBACK CloseIfMessageBox(HWND window, LPARAM) {
  wchar_t caption[64] = {};
  GetWindowTextW(window, caption, 64);
  if (std::wstring(caption) != static_cast<const wchar_t *>(AfxGetApp()->m_pszAppName))
    return TRUE;
  boxFoundWithOwner =
      GetWindow(window, GW_OWNER) == expectedOwner && !IsWindowEnabled(expectedOwner);
  PostMessageW(window, WM_COMMAND, IDOK, 0);
  return FALSE;
}
void CALLBACK CloseMessageBox(HWND, UINT, UINT_PTR timer, DWORD) {
  EnumThreadWindows(GetCurrentThreadId(), CloseIfMessageBox, 0);
  KillTimer(nullptr, timer);
}

TEST(MessageLoopTest, ModalDialogsAndMessageBoxesNeverCallTheIdleHook) {
  MainWindowRun r;
  ScriptedApp &app = r.app;
  expectedOwner = r.main.m_hWnd;
  int dialogTicks = 0, boxResult = 0;
  app.script = {
      [&] {
        TickingDlg dlg;
        app.nested = true;
        EXPECT_EQ(IDOK, dlg.DoModal());
        app.nested = false;
        dialogTicks = dlg.ticks;
        return TRUE;
      },
      [&] {
        SetTimer(nullptr, 0, 20, &CloseMessageBox);
        app.nested = true;
        boxResult = AfxMessageBox(L"テスト");
        app.nested = false;
        return TRUE;
      },
  };
  EXPECT_EQ(0, app.Run());
  EXPECT_FALSE(app.calledWhileNested);
  EXPECT_EQ(3, dialogTicks);
  EXPECT_EQ(IDOK, boxResult);
  EXPECT_TRUE(boxFoundWithOwner);
  EXPECT_EQ(L"ui_test", std::wstring(app.m_pszAppName));
}

// The modeless main window gets the dialog keys from the application's loop.
TEST(MessageLoopTest, EnterEscAndTheCloseBoxReachTheMainWindow) {
  struct Case {
    UINT message;
    WPARAM wParam;
    const char *handler;
  };
  const Case cases[] = {
      {WM_KEYDOWN, VK_RETURN, "OnOK"},
      {WM_KEYDOWN, VK_ESCAPE, "OnCancel"},
      {WM_SYSCOMMAND, SC_CLOSE, "OnCancel"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.handler);
    MainWindowRun r;
    // Once the script runs out the idle hook destroys the window itself: the key comes first.
    r.app.script = {[&] {
      PostMessageW(r.main.m_hWnd, c.message, c.wParam, 0);
      LongStep();
      return TRUE;
    }};
    EXPECT_EQ(0, r.app.Run());
    EXPECT_EQ((std::vector<std::string>{c.handler, "PostNcDestroy"}), r.main.calls);
  }
}

}  // namespace
