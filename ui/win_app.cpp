// The application object, its message loop and its message box.
#include "ui/win_app.h"

#include "ui/window.h"

namespace {

CWinApp *application = nullptr;

CString ExecutableName() {
  wchar_t path[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return CString();
  wchar_t *name = path;
  for (wchar_t *c = path; *c; ++c)
    if (*c == L'\\' || *c == L'/') name = c + 1;
  wchar_t *dot = nullptr;
  for (wchar_t *c = name; *c; ++c)
    if (*c == L'.') dot = c;
  if (dot) *dot = L'\0';
  return CString(name);
}

// Messages that leave the idle count running: the mouse standing or moving over a window,
// repainting, and the caret's blink timer.
bool RestartsIdle(const MSG &msg) {
  constexpr UINT CaretBlinkTimer = 0x0118;  // WM_SYSTIMER
  switch (msg.message) {
    case WM_MOUSEMOVE:
    case WM_NCMOUSEMOVE:
    case WM_PAINT:
    case CaretBlinkTimer:
      return false;
    default:
      return true;
  }
}

#if !defined(KELVANE_QUEUE_LOOK_MS)
// Wine's own export of ntdll.
bool RunsUnderWine() {
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll && GetProcAddress(ntdll, "wine_get_version");
}
#endif

// While short idle calls follow each other, the queue is looked at most once every
// QueueLookMilliseconds (0: before every idle call), and at once after a long call, a drawn
// frame, so that what it drew reaches the screen with it. A message then waits that long at
// most, plus the idle call under way.
class QueueWatch {
 public:
  QueueWatch() {
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    interval_ = frequency.QuadPart * CWinApp::QueueLookMilliseconds() / 1000;
    longCall_ = frequency.QuadPart * CWinApp::LongIdleCallMilliseconds / 1000;
  }
  // The queue was just found empty (or emptied): the next look is due one interval later.
  void Looked() {
    if (interval_ > 0) next_ = Now() + interval_;
  }
  // Called before each idle call.
  bool LooksEmpty() {
    if (interval_ > 0) {
      const LONGLONG now = Now();
      const bool afterLongCall = now - lastCall_ >= longCall_;
      lastCall_ = now;
      if (now < next_ && !afterLongCall) return true;
    }
    MSG msg;
    if (PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE)) return false;
    Looked();
    return true;
  }

 private:
  static LONGLONG Now() {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return now.QuadPart;
  }
  LONGLONG interval_ = 0;
  LONGLONG longCall_ = 0;
  LONGLONG next_ = 0;      // the first look is at once
  LONGLONG lastCall_ = 0;  // when LooksEmpty was last called
};

}  // namespace

CWinApp::CWinApp(const wchar_t *appName)
    : m_pszAppName(appName ? CString(appName) : ExecutableName()),
      m_hInstance(GetModuleHandleW(nullptr)) {
  application = this;
}

CWinApp::~CWinApp() {
  if (application == this) application = nullptr;
}

BOOL CWinApp::OnIdle(LONG) { return FALSE; }

int CWinApp::QueueLookMilliseconds() {
#if defined(KELVANE_QUEUE_LOOK_MS)
  return KELVANE_QUEUE_LOOK_MS;  // the loop's benchmark: the same rule on every system
#else
  static const int interval = RunsUnderWine() ? WineQueueLookMilliseconds : 0;
  return interval;
#endif
}

HICON CWinApp::LoadIcon(UINT id) const { return ::LoadIconW(m_hInstance, MAKEINTRESOURCEW(id)); }

bool CWinApp::PumpMessage(MSG &msg) {
  if (GetMessageW(&msg, nullptr, 0, 0) <= 0) return false;
  // The modeless main window gets the dialog keys: Enter, Esc, Tab.
  if (m_pMainWnd && m_pMainWnd->m_hWnd && IsDialogMessageW(m_pMainWnd->m_hWnd, &msg))
    return true;
  TranslateMessage(&msg);
  DispatchMessageW(&msg);
  return true;
}

int CWinApp::Run() {
  MSG msg;
  bool idle = true;
  LONG idleCount = 0;
  QueueWatch queue;
  for (;;) {
    while (idle && queue.LooksEmpty()) {
      if (!OnIdle(idleCount++)) idle = false;
    }
    do {
      if (!PumpMessage(msg)) {
        quitCode_ = msg.message == WM_QUIT ? int(msg.wParam) : -1;
        return ExitInstance();
      }
      if (RestartsIdle(msg)) {
        idle = true;
        idleCount = 0;
      }
    } while (PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE));
    queue.Looked();
  }
}

CWinApp *AfxGetApp() { return application; }

CWnd *AfxGetMainWnd() { return application ? application->m_pMainWnd : nullptr; }

int AfxMessageBox(const wchar_t *text, UINT type, UINT) {
  if ((type & MB_ICONMASK) == 0) type |= MB_ICONEXCLAMATION;
  CWnd *owner = AfxGetMainWnd();
  const wchar_t *caption = application ? static_cast<const wchar_t *>(application->m_pszAppName)
                                       : nullptr;
  return MessageBoxW(owner ? owner->m_hWnd : nullptr, text, caption, type);
}
