// Device contexts: CDC borrows a handle; CClientDC and CPaintDC own theirs for their lifetime.
#pragma once

#include <windows.h>

class CWnd;

class CDC {
 public:
  explicit CDC(HDC dc = nullptr) : m_hDC(dc) {}
  CDC(const CDC &) = delete;
  CDC &operator=(const CDC &) = delete;
  virtual ~CDC() = default;

  HDC GetSafeHdc() const { return m_hDC; }
  int SetBkMode(int mode) { return ::SetBkMode(m_hDC, mode); }
  COLORREF SetTextColor(COLORREF color) { return ::SetTextColor(m_hDC, color); }
  BOOL TextOut(int x, int y, const wchar_t *text, int length) {
    return ::TextOutW(m_hDC, x, y, text, length);
  }
  BOOL DrawIcon(int x, int y, HICON icon) { return ::DrawIcon(m_hDC, x, y, icon); }

  HDC m_hDC;
};

// The client area of a window, from GetDC to ReleaseDC.
class CClientDC : public CDC {
 public:
  explicit CClientDC(CWnd *window);
  ~CClientDC() override;

 private:
  HWND window_;
};

// A WM_PAINT handler's context, from BeginPaint to EndPaint.
class CPaintDC : public CDC {
 public:
  explicit CPaintDC(CWnd *window);
  ~CPaintDC() override;

  PAINTSTRUCT m_ps;

 private:
  HWND window_;
};
