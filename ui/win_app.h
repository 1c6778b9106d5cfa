// CWinApp, the one application object: start-up, the message loop with its idle hook, the main
// window; and the message box of the application.
#pragma once

#include <windows.h>

#include "ui/message_map.h"
#include "ui/string.h"

class CWnd;

// The standard Help command.
constexpr UINT ID_HELP = 0xE146;

class CWinApp : public CCmdTarget {
 public:
  // Without a name the application is named after its executable file, without extension.
  explicit CWinApp(const wchar_t *appName = nullptr);
  CWinApp(const CWinApp &) = delete;
  CWinApp &operator=(const CWinApp &) = delete;
  ~CWinApp() override;

  // FALSE ends the program before the message loop starts.
  virtual BOOL InitInstance() { return TRUE; }
  // Called while the queue is empty with 0, 1, 2, ... until it returns FALSE; the count starts
  // again after a message. The base has nothing to do in idle time.
  virtual BOOL OnIdle(LONG count);
  // The message loop; returns ExitInstance's result.
  virtual int Run();
  // The program's exit code, after the loop or after InitInstance returned FALSE: the base gives
  // WM_QUIT's code, or 0 when there was none.
  virtual int ExitInstance() { return quitCode_; }
  // While the idle hook keeps asking for more, the loop looks at the queue before each call on
  // Windows, where a look is a call within the process. Under Wine a look is a round trip to the
  // Wine server, about 70 us, which a look before every call adds to each step of a physics-only
  // run (it then did 0.58 of its steps with the AVX2 step, 0.70 with SSE, 0.91 with the portable
  // step; bench/message_loop_bench.sh): there the loop looks at most every
  // WineQueueLookMilliseconds, and a message waits 11 ms at most; looking every 100 ms gained no
  // step measurably. Returns that interval, or 0 for a look before every call.
  static int QueueLookMilliseconds();
  static constexpr int WineQueueLookMilliseconds = 10;
  // An idle call at least this long (a drawn frame) is followed by a look at once, so what it
  // drew reaches the screen with it.
  static constexpr int LongIdleCallMilliseconds = 10;

  // The standard Help command: there is no help file to open.
  void OnHelp() {}

  HICON LoadIcon(UINT id) const;

  CWnd *m_pMainWnd = nullptr;
  CString m_pszAppName;
  HINSTANCE m_hInstance;

 private:
  int quitCode_ = 0;
  // Dispatches one message; false on WM_QUIT.
  bool PumpMessage(MSG &msg);
};

CWinApp *AfxGetApp();
CWnd *AfxGetMainWnd();
// An OK box with the exclamation icon unless type names another icon, owned by the main window
// and captioned with the application's name.
int AfxMessageBox(const wchar_t *text, UINT type = MB_OK, UINT helpId = 0);
