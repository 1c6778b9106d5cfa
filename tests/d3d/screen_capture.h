// Reading back what a test window shows on the screen, and a status line written over it.
#pragma once

#include <windows.h>

#include <vector>

#include "tests/d3d/test_window.h"

inline constexpr int ClientWidth = 350;  // the main window's client size
inline constexpr int ClientHeight = 327;

// The window's client area as it is on the screen, 0x00RRGGBB per pixel, top row first.
inline std::vector<DWORD> CaptureClient(const TestWindow &window) {
  RECT client = window.ClientOnScreen();
  const int width = client.right - client.left, height = client.bottom - client.top;
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  void *bits = nullptr;
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ previous = SelectObject(memory, bitmap);
  BitBlt(memory, 0, 0, width, height, screen, client.left, client.top, SRCCOPY);
  GdiFlush();
  const DWORD *pixels = static_cast<const DWORD *>(bits);
  std::vector<DWORD> copy(pixels, pixels + width * height);
  SelectObject(memory, previous);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  return copy;
}

inline bool IsWhite(DWORD pixel) { return (pixel & 0xFFFFFF) == 0xFFFFFF; }

// Black text over the frame through the window's DC, as the run driver writes its status line.
inline constexpr int TextTop = 300;
inline void WriteStatusLine(HWND window) {
  HDC dc = GetDC(window);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, RGB(0, 0, 0));
  TextOutW(dc, 10, TextTop, L"Step: 12 Time: 3.5 / 100 ", 25);
  ReleaseDC(window, dc);
}


// Black pixels of the status line's band in a capture of the main window's client size.
inline int StatusLineInk(const std::vector<DWORD> &pixels) {
  int ink = 0;
  for (int y = TextTop; y < TextTop + 16; ++y) {
    for (int x = 0; x < ClientWidth; ++x) ink += (pixels[y * ClientWidth + x] & 0xFFFFFF) == 0;
  }
  return ink;
}
