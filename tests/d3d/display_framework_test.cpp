// The display framework against fake DirectDraw objects: what it creates, how it fails, what it
// gives back.
#include "d3d/display_framework.h"

#include <gtest/gtest.h>

#include <memory>

#include "d3d/texture_registry.h"
#include "tests/d3d/directx_doubles.h"
#include "tests/d3d/test_window.h"

namespace {

// Each test first describes the machine, then calls Make, because the framework lists the devices
// in its constructor, and only then opens a display. The platform is declared before the
// framework, so the fake entry points are still in place when the framework goes.
class DisplayFrameworkTest : public ::testing::Test {
 protected:
  void SetUp() override { machine.drivers = {TypicalPrimaryDriver()}; }
  // The framework is destroyed before the leak check because its destructor gives back whatever a
  // test left open. A test that ends with an open display therefore still checks that destruction
  // releases all of it.
  void TearDown() override {
    framework.reset();
    EXPECT_EQ(machine.Leaks(), "");
  }
  // The framework lists the devices of the machine as configured so far.
  DisplayFramework &Make() {
    // The new framework is constructed before the assignment destroys the old one, so a test that
    // calls Make again without a reset has both alive for a moment.
    framework = std::make_unique<DisplayFramework>();
    // Listing the devices creates a DirectDraw object of its own. The faults meant for opening
    // wait for this flag, so they cannot disturb the listing; a test that lists again sets the
    // flag back to false first.
    machine.listingDone = true;
    return *framework;
  }
  // Checks both sides of a closed display: the framework's pointers are null, and the machine has
  // no live object that those pointers no longer reach. PresentFrame must then answer with its own
  // code instead of using the null front buffer.
  void ExpectNothingOpen() {
    EXPECT_EQ(framework->directDraw, nullptr);
    EXPECT_EQ(framework->direct3D, nullptr);
    EXPECT_EQ(framework->device, nullptr);
    EXPECT_EQ(framework->frontBuffer, nullptr);
    EXPECT_EQ(framework->backBuffer, nullptr);
    EXPECT_EQ(framework->leftBackBuffer, nullptr);
    EXPECT_EQ(framework->depthBuffer, nullptr);
    EXPECT_EQ(machine.Leaks(), "");
    EXPECT_EQ(framework->PresentFrame(), NoFrontBuffer);
  }

  FakePlatform platform;
  FakeMachine &machine = platform.machine;
  // The last two numbers are the client size, which the windowed tests expect again as the size of
  // the back buffer, depth buffer and viewport.
  TestWindow window{700, 420, 320, 240};  // clear of the windows the Wine tests read back
  std::unique_ptr<DisplayFramework> framework;
};

// The four kept entries are the four devices of the typical primary driver. The constructor leaves
// itself in the table as the filter's context; calling the filter with a null context gives
// E_FAIL, while the same empty descriptions pass AcceptDevice itself.
TEST_F(DisplayFrameworkTest, ConstructionListsEveryDeviceThroughAcceptDevice) {
  DisplayFramework &display = Make();
  EXPECT_EQ(deviceTable.keptCount, 4u);
  EXPECT_EQ(deviceTable.filterContext, &display);
  EXPECT_EQ(display.AcceptDevice(DDCAPS{}, D3DDEVICEDESC7{}), 0);
  EXPECT_EQ(deviceTable.filter(DDCAPS{}, D3DDEVICEDESC7{}, nullptr), E_FAIL);
  EXPECT_EQ(display.PresentFrame(), NoFrontBuffer);
}

// Follows one windowed open from the choice of device to the render target, then releases it. The
// later tests vary single steps of this path.
TEST_F(DisplayFrameworkTest, OpensAWindowWithADepthBufferOnThePreferredDevice) {
  DisplayFramework &display = Make();
  ASSERT_EQ(display.OpenDisplay(window.handle, DepthBufferFlag, 0), 0);
  ASSERT_NE(display.chosenDevice, nullptr);
  EXPECT_TRUE(SameGuid(*display.chosenDevice->deviceGuid, IID_IDirect3DTnLHalDevice));
  EXPECT_EQ(display.window, window.handle);
  EXPECT_FALSE(display.fullScreen);
  EXPECT_FALSE(display.stereo);
  // The chosen device decides where the depth buffer lives: video memory for this hardware device,
  // system memory for the software device in the next test.
  EXPECT_EQ(display.depthMemory, static_cast<DWORD>(DDSCAPS_VIDEOMEMORY));

  FakeDirectDraw &directDraw = *machine.directDraws.back();
  ASSERT_EQ(directDraw.cooperativeLevels.size(), 1u);
  EXPECT_EQ(directDraw.cooperativeLevels[0].first, window.handle);
  EXPECT_EQ(directDraw.cooperativeLevels[0].second,
            static_cast<DWORD>(DDSCL_NORMAL | DDSCL_FPUSETUP));
  // DirectDraw 7 reads the structure's size from the caller's dwSize, so the framework has to fill
  // it in before it asks for the display mode.
  EXPECT_EQ(directDraw.displayModeSize, sizeof(DDSURFACEDESC2));

  RECT client = window.ClientOnScreen();
  EXPECT_TRUE(EqualRect(&display.screenRect, &client));
  EXPECT_EQ(display.width, 320);
  EXPECT_EQ(display.height, 240);

  // Find returns the last surface made of a kind, so these lookups must come after the open they
  // are meant to examine.
  FakeSurface *front = machine.Find(SurfaceKind::Primary);
  FakeSurface *back = machine.Find(SurfaceKind::Back);
  FakeSurface *depth = machine.Find(SurfaceKind::Depth);
  ASSERT_TRUE(front && back && depth);
  EXPECT_EQ(display.frontBuffer, front);
  EXPECT_EQ(display.backBuffer, back);
  EXPECT_EQ(display.depthBuffer, depth);
  EXPECT_EQ(front->requested.dwFlags, static_cast<DWORD>(DDSD_CAPS));
  EXPECT_EQ(front->requested.ddsCaps.dwCaps, static_cast<DWORD>(DDSCAPS_PRIMARYSURFACE));
  ASSERT_NE(front->clipper, nullptr);
  EXPECT_EQ(front->clipper->boundWindow, window.handle);
  EXPECT_EQ(front->clipper->boundFlags, 0u);
  EXPECT_EQ(front->clipper->references, 1u);  // only the front buffer holds it
  // A window has no flipping chain, so the back buffer is a separate off-screen surface with an
  // explicit size. It needs the 3D device capability because Direct3D renders into it.
  EXPECT_EQ(back->requested.dwFlags, static_cast<DWORD>(DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH));
  EXPECT_EQ(back->requested.ddsCaps.dwCaps,
            static_cast<DWORD>(DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE));
  EXPECT_EQ(back->desc.dwWidth, 320u);
  EXPECT_EQ(back->desc.dwHeight, 240u);

  FakeDevice &device = *machine.LastDevice();
  EXPECT_EQ(display.device, &device);
  EXPECT_TRUE(SameGuid(device.guid, IID_IDirect3DTnLHalDevice));
  EXPECT_EQ(device.viewport.dwX, 0u);
  EXPECT_EQ(device.viewport.dwWidth, 320u);
  EXPECT_EQ(device.viewport.dwHeight, 240u);
  EXPECT_EQ(device.viewport.dvMinZ, 0.0f);
  EXPECT_EQ(device.viewport.dvMaxZ, 1.0f);

  // The 32-bit back buffer finds the 32-bit depth format first.
  EXPECT_EQ(depth->requested.dwFlags,
            static_cast<DWORD>(DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PIXELFORMAT));
  EXPECT_EQ(depth->requested.ddsCaps.dwCaps,
            static_cast<DWORD>(DDSCAPS_ZBUFFER | DDSCAPS_VIDEOMEMORY));
  EXPECT_EQ(depth->desc.ddpfPixelFormat.dwZBufferBitDepth, 32u);
  EXPECT_EQ(depth->desc.ddpfPixelFormat.dwSize, sizeof(DDPIXELFORMAT));
  EXPECT_EQ(depth->desc.dwWidth, 320u);
  ASSERT_EQ(back->attached.size(), 1u);
  EXPECT_EQ(back->attached[0], depth);
  // The device is created on the back buffer before the depth buffer is attached. Setting the same
  // surface as render target again, as the last device call, is what makes a Direct3D 7 device
  // take up the newly attached depth buffer.
  EXPECT_EQ(device.calls.back(), "SetRenderTarget");
  EXPECT_EQ(device.renderTarget, back);

  EXPECT_EQ(display.ReleaseDisplayObjects(), 0);
  // The reference to the fake DirectDraw stays valid here although its count has reached zero: the
  // machine owns the storage of its objects, so their records can still be read after release.
  ExpectNothingOpen();
  // Releasing puts the window back to the normal cooperative level while the DirectDraw object
  // still exists, and leaves out the FPU flag that the open had used.
  EXPECT_EQ(directDraw.cooperativeLevels.back().second, static_cast<DWORD>(DDSCL_NORMAL));
}

TEST_F(DisplayFrameworkTest, NoFpuSetupAndSoftwareDevices) {
  DisplayFramework &display = Make();
  // The last argument asks for a software device, so the RGB device is taken although hardware
  // devices are listed. NoFpuSetupFlag removes DDSCL_FPUSETUP from the cooperative level and
  // leaves the rest as it was.
  ASSERT_EQ(display.OpenDisplay(window.handle, DepthBufferFlag | NoFpuSetupFlag, 1), 0);
  EXPECT_TRUE(SameGuid(machine.LastDevice()->guid, IID_IDirect3DRGBDevice));
  EXPECT_EQ(machine.directDraws.back()->cooperativeLevels[0].second,
            static_cast<DWORD>(DDSCL_NORMAL));
  EXPECT_EQ(display.depthMemory, static_cast<DWORD>(DDSCAPS_SYSTEMMEMORY));
  EXPECT_EQ(machine.Find(SurfaceKind::Depth)->desc.ddsCaps.dwCaps,
            static_cast<DWORD>(DDSCAPS_ZBUFFER | DDSCAPS_SYSTEMMEMORY));
}

TEST_F(DisplayFrameworkTest, MatchesTheDepthFormatToTheBackBufferOrFallsBackTo16) {
  struct Case {
    DWORD backBits;
    std::vector<DWORD> formats;
    HRESULT result;
    DWORD depth;
    int enumerations;
  };
  // The first enumeration looks for the back buffer's own depth and a second one looks for 16
  // bits. With 32 bits and formats {16, 24}, the first pass finds nothing and the second takes 16,
  // hence two enumerations. With {24} alone both passes fail, since 24 is not accepted for a
  // 32-bit back buffer. With {24, 32, 16} the first pass already finds 32.
  const Case cases[] = {
      {32, {16, 24}, 0, 16, 2}, {32, {24}, DepthBufferFailed, 0, 2}, {32, {24, 32, 16}, 0, 32, 1},
      {16, {24, 16}, 0, 16, 1}, {24, {16, 24, 32}, 0, 24, 1},
  };
  DisplayFramework &display = Make();
  // The cases share one framework and do not release between opens, so each open also has to clear
  // away the display of the case before it.
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.backBits << "-bit back buffer, " << c.formats.size() << " formats");
    machine.backBufferBits = c.backBits;
    machine.depthFormats = c.formats;
    ASSERT_EQ(display.OpenDisplay(window.handle, DepthBufferFlag, 0), c.result);
    EXPECT_EQ(machine.direct3Ds.back()->depthEnumerations, c.enumerations);
    if (c.result == 0) {
      EXPECT_EQ(machine.Find(SurfaceKind::Depth)->desc.ddpfPixelFormat.dwZBufferBitDepth, c.depth);
    } else {
      ExpectNothingOpen();
    }
  }
}

TEST_F(DisplayFrameworkTest, ADeviceWithoutNeedOfADepthBufferGetsNone) {
  machine.drivers[0].devices = {HalDevice()};
  // This capability says the device removes hidden surfaces without a depth buffer. It overrides
  // DepthBufferFlag: the open succeeds, no depth surface is made and the formats are not even
  // enumerated.
  machine.drivers[0].devices[0].rasterCaps = D3DPRASTERCAPS_ZBUFFERLESSHSR;
  DisplayFramework &display = Make();
  ASSERT_EQ(display.OpenDisplay(window.handle, DepthBufferFlag, 0), 0);
  EXPECT_EQ(display.depthBuffer, nullptr);
  EXPECT_EQ(machine.Find(SurfaceKind::Depth), nullptr);
  EXPECT_EQ(machine.direct3Ds.back()->depthEnumerations, 0);
}

TEST_F(DisplayFrameworkTest, AnEightBitDisplayIsTooLowAndLeavesNothingOpen) {
  machine.displayBits = 8;
  DisplayFramework &display = Make();
  EXPECT_EQ(display.OpenDisplay(window.handle, DepthBufferFlag, 0), DisplayDepthTooLow);
  // The software device is refused at 8 bits as well, so the limit does not depend on hardware.
  // This second call also shows that a failed open can be followed by another.
  EXPECT_EQ(display.OpenDisplay(window.handle, DepthBufferFlag, 1), DisplayDepthTooLow);
  ExpectNothingOpen();
  EXPECT_NE(display.chosenDevice, nullptr);  // kept from the failed open
}

TEST_F(DisplayFrameworkTest, EachFailingStepGivesItsCodeAndLeavesNothingOpen) {
  struct Case {
    const char *what;
    void (*inject)(FakeFaults &);
    HRESULT expected;
  };
  // A general failure is translated into the code of the step that failed. Running out of video
  // memory while creating the front, back or depth buffer is instead passed on unchanged, so a
  // caller can tell it from other failures. The rows follow the order of the steps, so later ones
  // have more objects to give back.
  const Case cases[] = {
      {"DirectDraw", [](FakeFaults &f) { f.createFailsOnOpen = true; }, DirectDrawFailed},
      {"cooperative level", [](FakeFaults &f) { f.cooperativeLevel = DDERR_GENERIC; },
       CooperativeLevelFailed},
      {"primary", [](FakeFaults &f) { f.primary = DDERR_GENERIC; }, FrontBufferFailed},
      {"primary, video memory", [](FakeFaults &f) { f.primary = DDERR_OUTOFVIDEOMEMORY; },
       DDERR_OUTOFVIDEOMEMORY},
      {"clipper", [](FakeFaults &f) { f.clipper = DDERR_GENERIC; }, ClipperFailed},
      {"back buffer", [](FakeFaults &f) { f.backBuffer = DDERR_GENERIC; }, BackBufferFailed},
      {"back buffer, video memory", [](FakeFaults &f) { f.backBuffer = DDERR_OUTOFVIDEOMEMORY; },
       DDERR_OUTOFVIDEOMEMORY},
      {"Direct3D", [](FakeFaults &f) { f.noDirect3DOnOpen = true; }, Direct3DFailed},
      {"device", [](FakeFaults &f) { f.createDevice = DDERR_GENERIC; }, DeviceFailed},
      {"viewport", [](FakeFaults &f) { f.viewport = DDERR_GENERIC; }, ViewportFailed},
      {"depth buffer", [](FakeFaults &f) { f.depthBuffer = DDERR_GENERIC; }, DepthBufferFailed},
      {"depth buffer, video memory", [](FakeFaults &f) { f.depthBuffer = DDERR_OUTOFVIDEOMEMORY; },
       DDERR_OUTOFVIDEOMEMORY},
      {"attaching the depth buffer", [](FakeFaults &f) { f.attachDepth = DDERR_GENERIC; },
       DepthBufferFailed},
      {"render target", [](FakeFaults &f) { f.renderTarget = DDERR_GENERIC; }, DepthBufferFailed},
  };
  // One framework serves all the cases, so anything a failed open left behind would also show in
  // the cases after it.
  DisplayFramework &display = Make();
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // Starting from fresh faults keeps each case to the single failure it injects.
    machine.faults = FakeFaults{};
    c.inject(machine.faults);
    EXPECT_EQ(display.OpenDisplay(window.handle, DepthBufferFlag, 0), c.expected);
    ExpectNothingOpen();
    // The framework opens again once the fault is gone.
    machine.faults = FakeFaults{};
    EXPECT_EQ(display.OpenDisplay(window.handle, DepthBufferFlag, 0), 0);
    EXPECT_EQ(display.ReleaseDisplayObjects(), 0);
  }
}

TEST_F(DisplayFrameworkTest, OpenDisplayPassesTheChoiceOfDeviceFailureThrough) {
  struct Case {
    const char *what;
    std::vector<FakeDeviceSpec> devices;
    DWORD caps2;
    DWORD softwareDevice;
  };
  // Each row leaves no usable device for its own reason: the driver lacks the capability to render
  // in a window, a software device is asked for where both listed ones are hardware, or the driver
  // reports no devices.
  const Case cases[] = {
      {"no driver renders in a window", {HalDevice(), RgbDevice()}, 0, 0},
      {"software asked, hardware only", {HalDevice(), TnLHalDevice()}, DDCAPS2_CANRENDERWINDOWED, 1},
      {"no device", {}, DDCAPS2_CANRENDERWINDOWED, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // The devices are listed at construction, so a changed machine has no effect until the table
    // is emptied and a new framework fills it again.
    ResetDeviceTable();
    machine.listingDone = false;
    machine.drivers[0].devices = c.devices;
    machine.drivers[0].caps2 = c.caps2;
    DisplayFramework &display = Make();
    // The listing itself creates DirectDraw objects, and those of earlier cases are still counted,
    // so the number is taken after Make and compared after the open.
    const size_t listed = machine.directDraws.size();
    EXPECT_EQ(display.OpenDisplay(window.handle, DepthBufferFlag, c.softwareDevice),
              EnumNoneSuitable);
    EXPECT_EQ(machine.directDraws.size(), listed);  // nothing was opened
    ExpectNothingOpen();
  }
}

TEST_F(DisplayFrameworkTest, RejectsMissingArguments) {
  DisplayFramework &display = Make();
  GUID device = IID_IDirect3DHALDevice;
  // The null second argument is not what is refused; the display mode test passes null there too
  // and succeeds. The window and the device GUID are required, and a mode is required as soon as
  // full screen is asked for.
  EXPECT_EQ(display.CreateDisplay(nullptr, nullptr, &device, nullptr, 0), E_INVALIDARG);
  EXPECT_EQ(display.CreateDisplay(window.handle, nullptr, nullptr, nullptr, 0), E_INVALIDARG);
  EXPECT_EQ(display.CreateDisplay(window.handle, nullptr, &device, nullptr, FullScreenFlag),
            E_INVALIDARG);
  EXPECT_TRUE(machine.directDraws.size() == 1u);  // only the listing's
}

TEST_F(DisplayFrameworkTest, FullScreenWithAnAllZeroModeFails) {
  machine.drivers[0].modes = {Mode(800, 600, 16)};  // no 640 × 480 × 16
  DisplayFramework &display = Make();
  // Without a 640 × 480 × 16 mode in the list, the mode handed on stays all zero. SetDisplayMode
  // is still called, with 0 × 0, and the fake refuses that size, which gives DisplayModeFailed.
  EXPECT_EQ(display.OpenDisplay(window.handle, FullScreenFlag | DepthBufferFlag, 0),
            DisplayModeFailed);
  FakeDirectDraw &directDraw = *machine.directDraws.back();
  ASSERT_EQ(directDraw.modeSets.size(), 1u);
  EXPECT_EQ(directDraw.modeSets[0].width, 0u);
  EXPECT_EQ(directDraw.modeSets[0].height, 0u);
  // The exclusive level is already set when the mode change fails, because DirectDraw changes the
  // mode for an exclusive full-screen owner. The release that follows therefore has a cooperative
  // level to undo.
  EXPECT_EQ(
      directDraw.cooperativeLevels[0].second,
      static_cast<DWORD>(DDSCL_FULLSCREEN | DDSCL_ALLOWREBOOT | DDSCL_EXCLUSIVE | DDSCL_FPUSETUP));
  ExpectNothingOpen();
}

TEST_F(DisplayFrameworkTest, FullScreenFlipsAChainAndStereoNeedsFullScreenAndAStereoMode) {
  struct Case {
    const char *what;
    DWORD flags;
    DWORD modeCaps2;
    bool stereo;
  };
  // Stereo needs three things at once: the stereo flag, full screen and a mode that has the
  // left-eye capability. The last two rows each take one of them away, and the display then opens
  // in mono instead of failing.
  const Case cases[] = {
      {"mono", FullScreenFlag | DepthBufferFlag, 0, false},
      {"stereo", FullScreenFlag | StereoFlag | DepthBufferFlag, DDSCAPS2_STEREOSURFACELEFT, true},
      {"stereo asked, mono mode", FullScreenFlag | StereoFlag | DepthBufferFlag, 0, false},
      {"stereo in a window", StereoFlag | DepthBufferFlag, DDSCAPS2_STEREOSURFACELEFT, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ResetDeviceTable();
    // The unusual refresh rate of 72 shows that the rate comes from the listed mode. The second
    // mode is there to be passed over, since the framework picks 640 × 480 × 16.
    machine.drivers[0].modes = {Mode(640, 480, 16, 72, c.modeCaps2), Mode(800, 600, 16)};
    machine.listingDone = false;
    DisplayFramework &display = Make();
    ASSERT_EQ(display.OpenDisplay(window.handle, c.flags, 0), 0);
    EXPECT_EQ(display.stereo, c.stereo ? TRUE : FALSE);
    EXPECT_EQ(display.leftBackBuffer != nullptr, c.stereo);
    FakeSurface *front = machine.Find(SurfaceKind::Primary);
    if (c.flags & FullScreenFlag) {
      FakeDirectDraw &directDraw = *machine.directDraws.back();
      ASSERT_EQ(directDraw.modeSets.size(), 1u);
      EXPECT_EQ(directDraw.modeSets[0].width, 640u);
      EXPECT_EQ(directDraw.modeSets[0].bits, 16u);
      EXPECT_EQ(directDraw.modeSets[0].refresh, 72u);
      EXPECT_EQ(directDraw.modeSets[0].flags, 0u);
      EXPECT_EQ(display.width, 640);
      EXPECT_EQ(display.screenRect.bottom, 480);
      EXPECT_EQ(front->requested.dwFlags, static_cast<DWORD>(DDSD_CAPS | DDSD_BACKBUFFERCOUNT));
      EXPECT_EQ(front->requested.dwBackBufferCount, 1u);
      // The stereo chain asks for one more capability bit than the mono one: 0x2218 | 0x4000 =
      // 0x6218. The flip flags below differ in the same way, 0x1 | 0x10 = 0x11.
      EXPECT_EQ(front->requested.ddsCaps.dwCaps, c.stereo ? 0x6218u : 0x2218u);
      ASSERT_EQ(front->implicit.size(), 1u);
      // In full screen the back buffer is not created separately but fetched from the chain that
      // was made with the front buffer.
      EXPECT_EQ(display.backBuffer, front->implicit[0]);
      EXPECT_EQ(display.PresentFrame(), 0);
      EXPECT_EQ(front->flips, 1);
      EXPECT_EQ(front->lastFlipFlags, c.stereo ? 0x11u : 0x1u);
      EXPECT_EQ(front->blits, 0);
      if (c.stereo) {
        FakeSurface *left = machine.Find(SurfaceKind::Left);
        EXPECT_EQ(display.leftBackBuffer, left);
        ASSERT_EQ(left->attached.size(), 1u);
        // The same depth buffer is attached to both eyes' back buffers, so it carries one more
        // reference than in mono.
        EXPECT_EQ(left->attached[0], display.depthBuffer);
      }
    } else {
      EXPECT_EQ(front->requested.ddsCaps.dwCaps, static_cast<DWORD>(DDSCAPS_PRIMARYSURFACE));
    }
    EXPECT_EQ(display.ReleaseDisplayObjects(), 0);
    // Destroying the framework before the next case refills the table matters because its
    // destructor frees the modes in that shared table. Left to the next Make, the destructor would
    // run after the new listing.
    framework.reset();
    EXPECT_EQ(machine.Leaks(), "");
  }
}

TEST_F(DisplayFrameworkTest, EachFailingFullScreenStepGivesItsCodeAndLeavesNothingOpen) {
  struct Case {
    const char *what;
    DWORD flags;
    void (*inject)(FakeFaults &);
    HRESULT expected;
  };
  constexpr DWORD mono = FullScreenFlag | DepthBufferFlag;
  constexpr DWORD stereo = FullScreenFlag | StereoFlag | DepthBufferFlag;
  const Case cases[] = {
      {"display mode", mono, [](FakeFaults &f) { f.setDisplayMode = DDERR_GENERIC; },
       DisplayModeFailed},
      {"primary", mono, [](FakeFaults &f) { f.primary = DDERR_GENERIC; }, FrontBufferFailed},
      {"primary, video memory", mono, [](FakeFaults &f) { f.primary = DDERR_OUTOFVIDEOMEMORY; },
       DDERR_OUTOFVIDEOMEMORY},
      {"stereo primary, video memory", stereo,
       [](FakeFaults &f) { f.primary = DDERR_OUTOFVIDEOMEMORY; }, DDERR_OUTOFVIDEOMEMORY},
      {"back buffer not obtained", mono, [](FakeFaults &f) { f.attachedBack = DDERR_NOTFOUND; },
       BackBufferFailed},
      {"left-eye back buffer not obtained", stereo,
       [](FakeFaults &f) { f.attachedLeft = DDERR_NOTFOUND; }, BackBufferFailed},
      {"stereo depth buffer", stereo, [](FakeFaults &f) { f.attachDepth = DDERR_GENERIC; },
       DepthBufferFailed},
  };
  // The mode allows stereo in all the cases, so the flags alone decide between mono and stereo.
  machine.drivers[0].modes = {Mode(640, 480, 16, 60, DDSCAPS2_STEREOSURFACELEFT)};
  DisplayFramework &display = Make();
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    machine.faults = FakeFaults{};
    c.inject(machine.faults);
    EXPECT_EQ(display.OpenDisplay(window.handle, c.flags, 0), c.expected);
    ExpectNothingOpen();
    machine.faults = FakeFaults{};
    ASSERT_EQ(display.OpenDisplay(window.handle, c.flags, 0), 0);
    EXPECT_EQ(display.stereo, c.flags == stereo ? TRUE : FALSE);
    EXPECT_EQ(display.ReleaseDisplayObjects(), 0);
  }
}

TEST_F(DisplayFrameworkTest, OnlyThe320By200By8ModeIsAStandardVgaMode) {
  struct Case {
    DWORD width, height, bits, modeFlags;
  };
  // The flag needs width, height and depth to match together. The three rows after the first each
  // change one of them: the depth to 16, the height to 240, the width to 640.
  const Case cases[] = {{320, 200, 8, DDSDM_STANDARDVGAMODE},
                        {320, 200, 16, 0},
                        {320, 240, 8, 0},
                        {640, 200, 8, 0},
                        {640, 480, 16, 0}};
  DisplayFramework &display = Make();
  GUID device = IID_IDirect3DHALDevice;
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " x " << c.bits);
    DDSURFACEDESC2 mode = Mode(c.width, c.height, c.bits, 70);
    // CreateDisplay is called directly, past the choice of device and mode, so modes that the
    // driver does not list can be tried.
    EXPECT_EQ(display.CreateDisplay(window.handle, nullptr, &device, &mode, FullScreenFlag), 0);
    const FakeDirectDraw::ModeSet &set = machine.directDraws.back()->modeSets.at(0);
    EXPECT_EQ(set.width, c.width);
    EXPECT_EQ(set.height, c.height);
    EXPECT_EQ(set.bits, c.bits);
    EXPECT_EQ(set.refresh, 70u);
    EXPECT_EQ(set.flags, c.modeFlags);
    EXPECT_EQ(display.ReleaseDisplayObjects(), 0);
  }
}

TEST_F(DisplayFrameworkTest, PresentsByBlittingToTheWindowWhereverItIs) {
  DisplayFramework &display = Make();
  ASSERT_EQ(display.OpenDisplay(window.handle, DepthBufferFlag, 0), 0);
  FakeSurface *front = machine.Find(SurfaceKind::Primary);
  EXPECT_EQ(display.PresentFrame(), 0);
  EXPECT_EQ(front->blits, 1);
  EXPECT_EQ(front->lastBlitSource, display.backBuffer);
  // A null source rectangle means the whole back buffer in a DirectDraw blit.
  EXPECT_FALSE(front->lastBlitHadSourceRect);
  EXPECT_EQ(front->lastBlitFlags, static_cast<DWORD>(DDBLT_WAIT));
  RECT before = window.ClientOnScreen();
  EXPECT_TRUE(EqualRect(&front->lastBlitDestination, &before));

  SetWindowPos(window.handle, nullptr, 640, 500, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  TestWindow::Pump();
  RECT after = window.ClientOnScreen();
  // Had the window not moved, the comparisons below would pass even with a stale rectangle, so the
  // test stops here in that case.
  ASSERT_FALSE(EqualRect(&before, &after));
  EXPECT_EQ(display.PresentFrame(), 0);
  EXPECT_TRUE(EqualRect(&front->lastBlitDestination, &after));
  // Each present reads the window's position anew and stores it in screenRect, so moving the
  // window needs no call to the framework.
  EXPECT_TRUE(EqualRect(&display.screenRect, &after));

  // The result of a present comes back unchanged, and a lost surface is not recovered here; the
  // caller has to call RecoverSurfaces.
  machine.faults.presents = {DDERR_SURFACELOST};
  EXPECT_EQ(display.PresentFrame(), DDERR_SURFACELOST);
}

// On Windows a windowed present is the blit alone; where Direct3D blits later (Wine) a read of
// one pixel of the front buffer follows a blit that succeeded, and the blit's result is returned.
TEST_F(DisplayFrameworkTest, APresentInAWindowIsTheBlitAndOnWineAReadOfOnePixel) {
  using Log = std::vector<std::string>;
  struct Case {
    bool waitForBlit;
    HRESULT blit;
    Log log;
  };
  // The read happens only when waiting is switched on and the blit succeeded. After a failed blit
  // it is skipped, so the result of the blit is what the caller sees.
  const Case cases[] = {
      {false, DD_OK, {"Blt front"}},
      {false, DDERR_SURFACELOST, {"Blt front"}},
      {true, DD_OK, {"Blt front", "Lock front", "Unlock front"}},
      {true, DDERR_SURFACELOST, {"Blt front"}},
      {true, DDERR_GENERIC, {"Blt front"}},
  };
  // The switch is a global of the framework, so it is put back at the end for the tests that
  // follow.
  const bool saved = presentWaitsForBlit;
  DisplayFramework &display = Make();
  ASSERT_EQ(display.OpenDisplay(window.handle, DepthBufferFlag, 0), 0);
  FakeSurface *front = machine.Find(SurfaceKind::Primary);
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "waiting " << c.waitForBlit << ", blit 0x" << std::hex
                                    << c.blit);
    presentWaitsForBlit = c.waitForBlit;
    machine.faults.presents = {c.blit};
    machine.log.clear();
    // Cleared so that a rectangle recorded by an earlier case cannot satisfy this one.
    front->lastLockRect = {};
    EXPECT_EQ(display.PresentFrame(), c.blit);
    EXPECT_EQ(machine.log, c.log);
    if (c.log.size() > 1) {
      // The right and bottom edges of a RECT are exclusive, so adding one to left and top covers
      // exactly the top-left pixel of the window's client area.
      const RECT pixel = {display.screenRect.left, display.screenRect.top,
                          display.screenRect.left + 1, display.screenRect.top + 1};
      EXPECT_TRUE(EqualRect(&front->lastLockRect, &pixel));
      EXPECT_EQ(front->lastLockFlags, static_cast<DWORD>(DDLOCK_WAIT | DDLOCK_READONLY));
    }
  }
  presentWaitsForBlit = saved;
}

// A flip waits by itself, on Windows and on Wine.
TEST_F(DisplayFrameworkTest, AFullScreenPresentIsTheFlipAlone) {
  const bool saved = presentWaitsForBlit;
  machine.drivers[0].modes = {Mode(640, 480, 16)};
  DisplayFramework &display = Make();
  ASSERT_EQ(display.OpenDisplay(window.handle, FullScreenFlag | DepthBufferFlag, 0), 0);
  // The switch must make no difference to a flip: both settings log the same single entry, with no
  // lock of the front buffer.
  for (bool waitForBlit : {false, true}) {
    presentWaitsForBlit = waitForBlit;
    machine.log.clear();
    EXPECT_EQ(display.PresentFrame(), 0);
    EXPECT_EQ(machine.log, std::vector<std::string>{"Flip front"}) << waitForBlit;
  }
  presentWaitsForBlit = saved;
}

TEST_F(DisplayFrameworkTest, RecoversLostSurfacesAndRebuildsTheTextures) {
  DisplayFramework &display = Make();
  ASSERT_EQ(display.OpenDisplay(window.handle, DepthBufferFlag, 0), 0);
  TextureEntry entry = {};
  strcpy(entry.name, "grain");
  entry.width = entry.height = 2;
  entry.bitDepth = 32;
  entry.wantAlpha = 2;
  // The registry is a global pointer, and here it points at an entry on this test's stack with no
  // surface yet. RecoverSurfaces restores DirectDraw's surfaces once, then goes through the
  // registry and gives the entry a new texture surface.
  textureRegistry = &entry;
  EXPECT_EQ(display.RecoverSurfaces(), 0);
  // The registry is detached before the entry goes out of scope, because the framework's
  // destructor drops the textures it finds there.
  textureRegistry = nullptr;
  EXPECT_EQ(machine.directDraws.back()->restores, 1);
  ASSERT_NE(entry.surface, nullptr);
  EXPECT_EQ(entry.surface, machine.Find(SurfaceKind::Texture));
  // With the entry out of the registry, the framework will not release this surface, so the test
  // gives the reference back before the leak check.
  entry.surface->Release();
}

// What each release gave back, indented under the release that let it go; DirectDraw's own
// release comes last and leaves nothing.
TEST_F(DisplayFrameworkTest, ReleasesDeviceSurfacesDirect3DAndDirectDrawLastInOrder) {
  using Log = std::vector<std::string>;
  struct Case {
    const char *what;
    DWORD flags;
    Log log;
  };
  // In the window case DirectDraw starts with five references: its own, one each from the front,
  // back and depth surfaces, and one from Direct3D. The log counts them down 4, 3, 2, 1, 0. In
  // full screen the chain's back buffers hold none, so it starts at four. The depth buffer has one
  // reference from the framework and one from each back buffer it is attached to: two in a window
  // or mono, three in stereo.
  const Case cases[] = {
      {"window",
       DepthBufferFlag,
       {"SetCooperativeLevel 0x8",
        "Release device -> 0", "  Release back -> 1",
        "Release back -> 0", "  Release depth -> 1", "  Release directDraw -> 4",
        "Release depth -> 0", "  Release directDraw -> 3",
        "Release front -> 0", "  Release clipper -> 0", "  Release directDraw -> 2",
        "Release direct3D -> 0", "  Release directDraw -> 1",
        "Release directDraw -> 0"}},
      // The flipping chain's back buffers go with the front buffer.
      {"full screen",
       FullScreenFlag | DepthBufferFlag,
       {"SetCooperativeLevel 0x8",
        "Release device -> 0", "  Release back -> 3",
        "Release back -> 2",
        "Release depth -> 1",
        "Release front -> 0", "  Release depth -> 0", "    Release directDraw -> 3",
        "  Release directDraw -> 2",
        "Release direct3D -> 0", "  Release directDraw -> 1",
        "Release directDraw -> 0"}},
      {"stereo",
       FullScreenFlag | StereoFlag | DepthBufferFlag,
       {"SetCooperativeLevel 0x8",
        "Release device -> 0", "  Release back -> 3",
        "Release back -> 2",
        "Release left -> 2",
        "Release depth -> 2",
        "Release front -> 0", "  Release depth -> 1", "  Release depth -> 0",
        "    Release directDraw -> 3", "  Release directDraw -> 2",
        "Release direct3D -> 0", "  Release directDraw -> 1",
        "Release directDraw -> 0"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ResetDeviceTable();
    machine.listingDone = false;
    machine.drivers[0].modes = {Mode(640, 480, 16, 60, DDSCAPS2_STEREOSURFACELEFT)};
    DisplayFramework &display = Make();
    ASSERT_EQ(display.OpenDisplay(window.handle, c.flags, 0), 0);
    // Opening writes to the log too, so it is cleared to leave the entries of the release alone.
    machine.log.clear();
    EXPECT_EQ(display.ReleaseDisplayObjects(), 0);
    EXPECT_EQ(machine.log, c.log);
    EXPECT_EQ(machine.Leaks(), "");
  }
}

TEST_F(DisplayFrameworkTest, ASurfaceHeldElsewhereKeepsDirectDrawAndIsReported) {
  DisplayFramework &display = Make();
  ASSERT_EQ(display.OpenDisplay(window.handle, DepthBufferFlag, 0), 0);
  FakeDirectDraw &directDraw = *machine.directDraws.back();
  IDirectDrawSurface7 *held = display.frontBuffer;
  held->AddRef();
  // The release goes through to the end in spite of the held surface. The front buffer keeps its
  // reference on DirectDraw, so DirectDraw's count ends at 1 instead of 0, and that is reported as
  // ObjectsStillReferenced.
  EXPECT_EQ(display.ReleaseDisplayObjects(), ObjectsStillReferenced);
  EXPECT_EQ(machine.log.back(), "Release directDraw -> 1");  // the held front buffer's
  EXPECT_EQ(display.directDraw, nullptr);
  EXPECT_EQ(display.frontBuffer, nullptr);
  // The last release of the front buffer also lets go of its DirectDraw reference, which brings
  // that count to zero.
  held->Release();
  EXPECT_EQ(directDraw.references, 0u);
}

TEST_F(DisplayFrameworkTest, AnExtraDeviceReferenceIsReportedAndThePointersClearedAnyway) {
  DisplayFramework &display = Make();
  ASSERT_EQ(display.OpenDisplay(window.handle, DepthBufferFlag, 0), 0);
  IDirect3DDevice7 *held = display.device;
  // A device that stays alive keeps its reference on the back buffer, which in turn holds the
  // depth buffer and DirectDraw. One extra reference therefore keeps a whole group of objects
  // alive until it is released below.
  held->AddRef();
  EXPECT_EQ(display.ReleaseDisplayObjects(), ObjectsStillReferenced);
  EXPECT_EQ(display.device, nullptr);
  EXPECT_EQ(display.frontBuffer, nullptr);
  EXPECT_EQ(display.directDraw, nullptr);
  held->Release();
}

TEST_F(DisplayFrameworkTest, OpeningAgainReleasesTheFirstOpen) {
  DisplayFramework &display = Make();
  ASSERT_EQ(display.OpenDisplay(window.handle, DepthBufferFlag, 0), 0);
  FakeDevice *first = machine.LastDevice();
  ASSERT_EQ(display.OpenDisplay(window.handle, DepthBufferFlag, 1), 0);
  EXPECT_EQ(first->references, 0u);
  // The machine still owns the first device's storage, so the second cannot have reused its
  // address and the comparison is meaningful.
  EXPECT_NE(machine.LastDevice(), first);
}

TEST_F(DisplayFrameworkTest, DestructionDropsTexturesReleasesAndFreesTheModes) {
  DisplayFramework &display = Make();
  ASSERT_EQ(display.OpenDisplay(window.handle, DepthBufferFlag, 0), 0);
  TextureEntry entry = {};
  strcpy(entry.name, "held");
  // A new fake starts with one reference, which becomes the registry entry's. It has no owner set,
  // so its release touches no other object and gives a single log entry.
  machine.surfaces.emplace_back(new FakeSurface);
  machine.surfaces.back()->kind = SurfaceKind::Texture;
  machine.surfaces.back()->name = "texture";
  entry.surface = machine.surfaces.back().get();
  textureRegistry = &entry;
  machine.log.clear();
  framework.reset();
  textureRegistry = nullptr;
  EXPECT_EQ(entry.surface, nullptr);
  // The texture goes before the display objects, DirectDraw last of them.
  ASSERT_GE(machine.log.size(), 3u);
  EXPECT_EQ(machine.log[0], "Release texture -> 0");
  EXPECT_EQ(machine.log[1], "SetCooperativeLevel 0x8");
  EXPECT_EQ(machine.log.back(), "Release directDraw -> 0");
  // The table keeps its entries and their count after the framework is gone; what the destructor
  // frees are the mode lists, and it clears their pointers.
  for (DWORD i = 0; i < deviceTable.keptCount; ++i)
    EXPECT_EQ(deviceTable.entries[i].modes, nullptr);
}

}  // namespace
