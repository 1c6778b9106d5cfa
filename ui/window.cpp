// Binding objects to windows and routing their messages through the message maps.
#include "ui/window.h"

#include "ui/win_app.h"

namespace {

// The message being handled, for Default(); saved and restored around nested messages.
struct CurrentMessage {
  HWND window;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};
thread_local CurrentMessage current{};

}  // namespace

thread_local CWnd *CWnd::creating = nullptr;

BOOL CMenu::AppendMenu(UINT flags, UINT_PTR id, const wchar_t *text) {
  return ::AppendMenuW(m_hMenu, flags, id, text);
}

CWnd::~CWnd() {
  // An object deleted with its window still alive must not receive its messages any more.
  if (m_hWnd && FromHandle(m_hWnd) == this) {
    SetWindowLongPtrW(m_hWnd, GWLP_USERDATA, 0);
    SetWindowLongPtrW(m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(superProc_));
  }
}

CWnd *CWnd::FromHandle(HWND window) {
  if (!window) return nullptr;
  return reinterpret_cast<CWnd *>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

void CWnd::Attach(HWND window) {
  m_hWnd = window;
  SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  superProc_ = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(
      window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CWnd::StaticWindowProc)));
}

BOOL CWnd::ShowWindow(int command) { return ::ShowWindow(m_hWnd, command); }

BOOL CWnd::DestroyWindow() {
  // The object may be deleted inside ::DestroyWindow: read nothing of it afterwards.
  HWND window = m_hWnd;
  return window ? ::DestroyWindow(window) : FALSE;
}

CMenu *CWnd::GetSystemMenu(BOOL revert) {
  systemMenu_.m_hMenu = ::GetSystemMenu(m_hWnd, revert);
  return systemMenu_.m_hMenu ? &systemMenu_ : nullptr;
}

void CWnd::GetClientRect(RECT *rect) const { ::GetClientRect(m_hWnd, rect); }

BOOL CWnd::IsIconic() const { return ::IsIconic(m_hWnd); }

HWND CWnd::GetDlgItem(int id) const { return ::GetDlgItem(m_hWnd, id); }

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  return ::SendMessageW(m_hWnd, message, wParam, lParam);
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  const MessageMapEntry *entry = FindEntry(message, wParam);
  CCmdTarget *target = this;
  // Commands no window takes go to the application, as menus' commands do.
  if (!entry && message == WM_COMMAND && AfxGetApp()) {
    target = AfxGetApp();
    entry = target->FindEntry(message, wParam);
  }
  if (!entry) return DefWindowProc(message, wParam, lParam);
  const CurrentMessage outer = current;
  current = {m_hWnd, message, wParam, lParam};
  // The handler may destroy the window and delete this object.
  const LRESULT result = entry->handler(target, wParam, lParam);
  current = outer;
  return result;
}

LRESULT CWnd::Default() {
  return DefWindowProc(current.message, current.wParam, current.lParam);
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (superProc_) return CallWindowProcW(superProc_, m_hWnd, message, wParam, lParam);
  return ::DefWindowProcW(m_hWnd, message, wParam, lParam);
}

void CWnd::OnSysCommand(UINT, LPARAM) { Default(); }
void CWnd::OnPaint() { Default(); }
void CWnd::OnClose() { Default(); }

LRESULT CALLBACK CWnd::StaticWindowProc(HWND window, UINT message, WPARAM wParam,
                                        LPARAM lParam) {
  CWnd *wnd = FromHandle(window);
  if (!wnd) return ::DefWindowProcW(window, message, wParam, lParam);
  if (message != WM_NCDESTROY) return wnd->WindowProc(message, wParam, lParam);

  const WNDPROC super = wnd->superProc_;
  const LRESULT result = CallWindowProcW(super, window, message, wParam, lParam);
  SetWindowLongPtrW(window, GWLP_USERDATA, 0);
  SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(super));
  wnd->m_hWnd = nullptr;
  wnd->superProc_ = nullptr;
  CWinApp *app = AfxGetApp();
  if (app && app->m_pMainWnd == wnd) {
    app->m_pMainWnd = nullptr;
    PostQuitMessage(0);
  }
  wnd->PostNcDestroy();
  return result;
}
