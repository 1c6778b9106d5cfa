// Counts the Direct3D frames whose status line, written after the present as the run driver
// writes it, is still on the screen a moment later. Not a test: run it by hand under Wine
// (scripts/test-env.sh PREFIX scripts/wine-run.sh d3d_status_line_count.exe [FRAMES [AFTER [MS]]]),
// AFTER one of nothing, product, lock-front, dc-front, lock-back, blt-status (present_candidates.h);
// MS how long after the status line the screen is read (50 ms).
#include <cstdio>
#include <cstdlib>

#include "d3d/direct3d_renderer.h"
#include "d3d/display_framework.h"
#include "draw/shading.h"
#include "sim/initial_state.h"
#include "tests/d3d/present_candidates.h"
#include "tests/d3d/test_window.h"

namespace {

constexpr int ClientWidth = 350;  // the main window's client size
constexpr int ClientHeight = 327;
constexpr int TextLeft = 8, TextTop = 8, TextWidth = 200, TextHeight = 16;

void WriteStatusLine(HWND window, int frame) {
  wchar_t text[64];
  int length = swprintf(text, 64, L"Step: %d Time: %g / 100 ", frame, frame * 0.05);
  HDC dc = GetDC(window);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, RGB(0, 0, 0));
  TextOutW(dc, TextLeft, TextTop, text, length);
  ReleaseDC(window, dc);
}

// Black pixels in the status line's band, read back from the screen.
int BlackInStatusBand(const TestWindow &window) {
  RECT client = window.ClientOnScreen();
  HDC screen = GetDC(nullptr);
  int black = 0;
  HDC memory = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, TextWidth, TextHeight);
  HGDIOBJ previous = SelectObject(memory, bitmap);
  BitBlt(memory, 0, 0, TextWidth, TextHeight, screen, client.left + TextLeft, client.top + TextTop,
         SRCCOPY);
  for (int y = 0; y < TextHeight; ++y) {
    for (int x = 0; x < TextWidth; ++x) black += GetPixel(memory, x, y) == RGB(0, 0, 0);
  }
  SelectObject(memory, previous);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  return black;
}

}  // namespace

int main(int argc, char **argv) {
  const int frames = argc > 1 ? atoi(argv[1]) : 100;
  const int settle = argc > 3 ? atoi(argv[3]) : 50;  // ms from the status line to the capture
  AfterPresent after = AfterPresent::Product;
  if (argc > 2 && !ParseAfterPresent(argv[2], &after)) {
    printf("unknown candidate %s\n", argv[2]);
    return 2;
  }
  UseAfterPresent(after);
  BuildInitialState(InitialHeadRadius);
  ComputeShadingVectors();
  TestWindow window(20, 20, ClientWidth, ClientHeight);
  DisplayFramework *framework = nullptr;
  IDirect3DDevice7 *device = nullptr;
  if (!InitDirect3D(window.handle, &framework, &device)) {
    printf("Direct3D set-up failed\n");
    return 1;
  }
  // Wine drops the first frames of a window it has just met.
  for (int frame = 0; frame < 10; ++frame) {
    bool began = BeginDirect3DFrame(device, 0.0);
    if (began) DrawStrandsDirect3D(device);
    EndDirect3DFrame(framework, device, began, nullptr);
    TestWindow::Pump();
    Sleep(20);
  }
  int shown = 0;
  for (int frame = 0; frame < frames; ++frame) {
    bool began = BeginDirect3DFrame(device, 0.01 * frame);
    if (began) DrawStrandsDirect3D(device);
    EndDirect3DFrame(framework, device, began, nullptr);
    DoAfterPresent(*framework, after);
    WriteStatusLine(window.handle, frame);
    TestWindow::Pump();
    Sleep(settle);  // a blit still under way lands meanwhile
    shown += BlackInStatusBand(window) > 100;
  }
  printf("%s: status line shown in %d of %d frames\n", argc > 2 ? argv[2] : "product", shown,
         frames);
  delete framework;
  return 0;
}
