// A plain visible top-level window for the display tests to draw into.
#pragma once

#include <windows.h>

// Registers a window class, creates a topmost window and destroys it with the object, so the
// handle must not outlive it. Copying is off because two owners would destroy one handle.
class TestWindow {
 public:
  TestWindow(int x, int y, int width, int height) {
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    windowClass.lpszClassName = L"KelvaneTestWindow";
    RegisterClassW(&windowClass);  // fails harmlessly when already registered
    // A WS_POPUP window without border styles has no frame, so width and height are also its
    // client size.
    handle = CreateWindowExW(WS_EX_TOPMOST, L"KelvaneTestWindow", L"Direct3D test",
                             WS_POPUP | WS_VISIBLE, x, y, width, height, nullptr, nullptr,
                             windowClass.hInstance, nullptr);
    Pump();
  }
  ~TestWindow() { DestroyWindow(handle); }
  TestWindow(const TestWindow &) = delete;
  TestWindow &operator=(const TestWindow &) = delete;

  // Handles what is already queued and returns without waiting.
  static void Pump() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
  }
  RECT ClientOnScreen() const {
    RECT rect;
    GetClientRect(handle, &rect);
    // Maps the RECT as two corner points.
    MapWindowPoints(handle, nullptr, reinterpret_cast<POINT *>(&rect), 2);
    return rect;
  }

  HWND handle;
};
