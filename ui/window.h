// CWnd, a C++ object bound to a window, and CMenu, a menu it borrows.
#pragma once

#include <windows.h>

#include "ui/message_map.h"

// A menu handle owned by someone else (the system menu belongs to its window).
class CMenu {
 public:
  HMENU m_hMenu = nullptr;
  BOOL AppendMenu(UINT flags, UINT_PTR id = 0, const wchar_t *text = nullptr);
};

class CWnd : public CCmdTarget {
 public:
  CWnd() = default;
  CWnd(const CWnd &) = delete;
  CWnd &operator=(const CWnd &) = delete;
  ~CWnd() override;

  HWND m_hWnd = nullptr;

  BOOL ShowWindow(int command);
  // Destroys the window; PostNcDestroy runs before this returns and may delete the object.
  BOOL DestroyWindow();
  // The window's system menu, borrowed; null when it has none.
  CMenu *GetSystemMenu(BOOL revert);
  void GetClientRect(RECT *rect) const;
  BOOL IsIconic() const;
  HWND GetDlgItem(int id) const;
  LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);

  // The window's own processing of a message: its message map, then the default.
  virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
  // Called after the window is gone (WM_NCDESTROY); the object may delete itself here.
  virtual void PostNcDestroy() {}

  // The default processing of the message being handled.
  LRESULT Default();
  LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
  // Handlers a derived class calls for the default behaviour.
  void OnSysCommand(UINT id, LPARAM lParam);
  void OnPaint();
  void OnClose();

  // The object bound to window, or null.
  static CWnd *FromHandle(HWND window);

 protected:
  // Binds this object to window and routes its messages through WindowProc.
  void Attach(HWND window);
  // The binding for a window being created on this thread: the first message it sends claims it.
  static thread_local CWnd *creating;

 private:
  static LRESULT CALLBACK StaticWindowProc(HWND window, UINT message, WPARAM wParam,
                                           LPARAM lParam);
  WNDPROC superProc_ = nullptr;
  CMenu systemMenu_;
};
