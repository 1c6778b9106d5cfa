// The Direct3D back-end on Wine's Direct3D: the scene of the first frames, read back from the
// screen.
#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "d3d/direct3d_renderer.h"
#include "d3d/display_framework.h"
#include "draw/shading.h"
#include "sim/initial_state.h"
#include "tests/d3d/directx_doubles.h"
#include "tests/d3d/screen_capture.h"
#include "tests/d3d/test_window.h"

namespace {

// The framework lists Wine's devices into an empty table, as in the program.
class Direct3DRendererOnWine : public ::testing::Test {
 protected:
  void SetUp() override { ResetDeviceTable(); }
};

TEST_F(Direct3DRendererOnWine, DrawsTheGreySphereAndTheStrandsOnWhiteUnderTheStatusLine) {
  BuildInitialState(InitialHeadRadius);
  ComputeShadingVectors();
  TestWindow window(20, 20, ClientWidth, ClientHeight);
  DisplayFramework *framework = nullptr;
  IDirect3DDevice7 *device = nullptr;
  ASSERT_EQ(InitDirect3D(window.handle, &framework, &device), 1);
  ASSERT_NE(device, nullptr);

  std::vector<DWORD> pixels;
  int white = 0;
  // Wine copies the primary surface to the screen a moment after the blit: draw until it shows.
  for (int frame = 0; frame < 100; ++frame) {
    bool began = BeginDirect3DFrame(device, 0.01 * frame);
    EXPECT_TRUE(began);
    if (began) DrawStrandsDirect3D(device);
    EndDirect3DFrame(framework, device, began, nullptr);
    WriteStatusLine(window.handle);
    TestWindow::Pump();
    Sleep(20);
    pixels = CaptureClient(window);
    white = 0;
    for (DWORD pixel : pixels) white += IsWhite(pixel);
    if (white > 0 && frame >= 5) break;
  }
  ASSERT_EQ(pixels.size(), static_cast<size_t>(ClientWidth * ClientHeight));
  // The text drawn after the present is still there: the present did not land on it later.
  EXPECT_GT(StatusLineInk(pixels), 50);
  int grey = 0, dark = 0;
  for (DWORD pixel : pixels) {
    int r = (pixel >> 16) & 0xFF, g = (pixel >> 8) & 0xFF, b = pixel & 0xFF;
    if (IsWhite(pixel)) continue;
    if (r == g && g == b && r > 0x40) ++grey;
    if (r < 0x40 && g < 0x40 && b < 0x40) ++dark;
  }
  const double area = ClientWidth * ClientHeight;
  printf("white %.3f grey %.3f dark %.3f of %d pixels\n", white / area, grey / area, dark / area,
         ClientWidth * ClientHeight);
  EXPECT_TRUE(IsWhite(pixels[0]));  // background in the corners
  EXPECT_TRUE(IsWhite(pixels[pixels.size() - 1]));
  EXPECT_GT(white / area, 0.4);
  EXPECT_LT(white / area, 0.98);  // something was drawn
  EXPECT_GT(grey / area, 0.01);   // the lit grey sphere and strands

  delete framework;
}

}  // namespace
