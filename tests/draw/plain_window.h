// A bare Win32 window with a client area of a given size and its own device context.
#pragma once

#include <windows.h>

class PlainWindow {
 public:
  PlainWindow(int clientWidth, int clientHeight) {
    WNDCLASSW wc = {};
    wc.style = CS_OWNDC;
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"KelvaneDrawTest";
    RegisterClassW(&wc);  // a second window finds the class already there
    RECT r = {0, 0, clientWidth, clientHeight};
    const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_VISIBLE;
    AdjustWindowRect(&r, style, FALSE);
    window_ = CreateWindowW(wc.lpszClassName, L"draw test", style, 40, 40, r.right - r.left,
                            r.bottom - r.top, nullptr, nullptr, wc.hInstance, nullptr);
    if (window_ != nullptr) dc_ = GetDC(window_);
  }
  ~PlainWindow() {
    if (dc_ != nullptr) ReleaseDC(window_, dc_);
    if (window_ != nullptr) DestroyWindow(window_);
  }
  PlainWindow(const PlainWindow &) = delete;
  PlainWindow &operator=(const PlainWindow &) = delete;

  HWND window() const { return window_; }
  HDC dc() const { return dc_; }

 private:
  HWND window_ = nullptr;
  HDC dc_ = nullptr;
};
