// The device table and the display framework on Wine's own DirectDraw, drawing into a real window.
#include <gtest/gtest.h>

#include <cstdio>

#include "d3d/display_framework.h"
#include "tests/d3d/directx_doubles.h"
#include "tests/d3d/test_window.h"

namespace {

// What the screen shows at a point, as 0x00BBGGRR.
COLORREF ScreenPixel(int x, int y) {
  HDC screen = GetDC(nullptr);
  COLORREF pixel = GetPixel(screen, x, y);
  ReleaseDC(nullptr, screen);
  return pixel;
}

// Clears the back buffer to colour (0x00RRGGBB), presents it and says what reached the middle of
// the window. Wine drops the frames presented while a window it has just met is being set up, so
// the frame is presented again until it shows, for up to three seconds.
COLORREF PresentColour(DisplayFramework &display, TestWindow &window, D3DCOLOR colour) {
  display.device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, colour, 1.0f, 0);
  COLORREF expected = RGB(colour >> 16, (colour >> 8) & 0xFF, colour & 0xFF);
  COLORREF seen = CLR_INVALID;
  for (int wait = 0; wait < 300 && seen != expected; ++wait) {
    EXPECT_EQ(display.PresentFrame(), 0);
    TestWindow::Pump();
    RECT client = window.ClientOnScreen();
    seen = ScreenPixel((client.left + client.right) / 2, (client.top + client.bottom) / 2);
    if (seen != expected) Sleep(10);
  }
  return seen;
}

// Each case lists Wine's devices into an empty table, as the program's one framework does.
class DisplayFrameworkOnWine : public ::testing::Test {
 protected:
  void SetUp() override { ResetDeviceTable(); }
};

TEST_F(DisplayFrameworkOnWine, ListsOpensPresentsFollowsTheWindowAndReleasesEverything) {
  TestWindow window(20, 20, 256, 192);
  DisplayFramework display;

  ASSERT_GT(deviceTable.keptCount, 0u);
  EXPECT_GE(deviceTable.reportedCount, deviceTable.keptCount);
  for (DWORD i = 0; i < deviceTable.keptCount; ++i) {
    const DeviceEntry &entry = deviceTable.entries[i];
    printf("device %lu: \"%s\" hardware %lx windowed %d modes %lu\n", i, entry.name, entry.hardware,
           entry.windowed, entry.modeCount);
    EXPECT_GT(entry.modeCount, 0u);
    EXPECT_NE(entry.name[0], '\0');
    EXPECT_EQ(entry.deviceGuid, &entry.deviceGuidStore);
    for (DWORD m = 1; m < entry.modeCount; ++m) {
      EXPECT_LE(CompareModes(entry.modes[m - 1], entry.modes[m]), 0);
    }
  }

  // Wine is recognised, so that a present waits for the blit Wine may carry out later.
  EXPECT_TRUE(presentWaitsForBlit);

  DeviceEntry *preferred = nullptr;
  ASSERT_EQ(ChooseDevice(&preferred, 0), 0);
  ASSERT_EQ(display.OpenDisplay(window.handle, DepthBufferFlag, 0), 0);
  EXPECT_EQ(display.chosenDevice, preferred);
  ASSERT_NE(display.device, nullptr);
  EXPECT_NE(display.depthBuffer, nullptr);
  EXPECT_EQ(display.width, 256);
  EXPECT_EQ(display.height, 192);

  EXPECT_EQ(PresentColour(display, window, 0x00FF0000), RGB(255, 0, 0));
  EXPECT_EQ(PresentColour(display, window, 0x000000FF), RGB(0, 0, 255));

  RECT before = window.ClientOnScreen();
  SetWindowPos(window.handle, nullptr, 320, 20, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  TestWindow::Pump();
  EXPECT_EQ(PresentColour(display, window, 0x0000FF00), RGB(0, 255, 0));
  RECT after = window.ClientOnScreen();
  EXPECT_TRUE(EqualRect(&display.screenRect, &after));
  // The old place is no longer drawn into.
  EXPECT_NE(ScreenPixel(before.left + 5, before.top + 5), RGB(0, 255, 0));

  EXPECT_EQ(display.ReleaseDisplayObjects(), 0);
  EXPECT_EQ(display.PresentFrame(), NoFrontBuffer);
}

TEST_F(DisplayFrameworkOnWine, EveryDeviceForTheWindowOpensAndPresents) {
  TestWindow window(20, 400, 128, 128);
  DisplayFramework display;
  int opened = 0;
  for (DWORD i = 0; i < deviceTable.keptCount; ++i) {
    DeviceEntry &entry = deviceTable.entries[i];
    if (!entry.desktopCompatible) continue;
    SCOPED_TRACE(entry.name);
    ASSERT_EQ(display.CreateDisplay(window.handle, entry.driverGuid, entry.deviceGuid, nullptr,
                                    DepthBufferFlag),
              0);
    EXPECT_EQ(PresentColour(display, window, 0x00FFFFFF), RGB(255, 255, 255));
    EXPECT_EQ(display.ReleaseDisplayObjects(), 0);
    ++opened;
  }
  EXPECT_GT(opened, 0);
}

}  // namespace
