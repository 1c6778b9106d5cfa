// Wine's default Direct3D carries out a blit on a thread of its own after Blt has returned. This
// program runs under that default (the test prefix keeps it for this program alone), where the
// present must wait for its blit: without the wait the blit lands over the status line.
#include <gtest/gtest.h>

#include "d3d/direct3d_renderer.h"
#include "d3d/display_framework.h"
#include "draw/shading.h"
#include "sim/initial_state.h"
#include "tests/d3d/directx_doubles.h"
#include "tests/d3d/screen_capture.h"
#include "tests/d3d/test_window.h"

namespace {

TEST(Direct3DUnderWinesDefault, WithoutTheWaitTheBlitLandsOverTheStatusLine) {
  ResetDeviceTable();
  BuildInitialState(InitialHeadRadius);
  ComputeShadingVectors();
  TestWindow window(20, 20, ClientWidth, ClientHeight);
  DisplayFramework *framework = nullptr;
  IDirect3DDevice7 *device = nullptr;
  ASSERT_EQ(InitDirect3D(window.handle, &framework, &device), 1);
  const bool saved = presentWaitsForBlit;
  presentWaitsForBlit = false;
  int lost = 0;
  for (int frame = 0; frame < 30; ++frame) {
    bool began = BeginDirect3DFrame(device, 0.01 * frame);
    if (began) DrawStrandsDirect3D(device);
    EndDirect3DFrame(framework, device, began, nullptr);
    WriteStatusLine(window.handle);
    TestWindow::Pump();
    Sleep(50);
    lost += StatusLineInk(CaptureClient(window)) <= 50;
  }
  presentWaitsForBlit = saved;
  EXPECT_GT(lost, 0) << "every status line survived: is this Direct3D blitting on its own thread?";
  delete framework;
}

}  // namespace
