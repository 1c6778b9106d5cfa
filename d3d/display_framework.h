// The DirectDraw and Direct3D objects that draw into one window, opened, presented and released.
#pragma once

#include "d3d/device_enumeration.h"

// DisplayFlags.
constexpr DWORD FullScreenFlag = 1;
constexpr DWORD StereoFlag = 2;  // only with FullScreenFlag and a stereo mode
constexpr DWORD DepthBufferFlag = 4;
constexpr DWORD NoFpuSetupFlag = 8;

constexpr DisplayResult DirectDrawFailed = static_cast<HRESULT>(0x82000001);
constexpr DisplayResult CooperativeLevelFailed = static_cast<HRESULT>(0x82000002);
constexpr DisplayResult Direct3DFailed = static_cast<HRESULT>(0x82000003);
constexpr DisplayResult DeviceFailed = static_cast<HRESULT>(0x82000004);
constexpr DisplayResult DepthBufferFailed = static_cast<HRESULT>(0x82000005);
constexpr DisplayResult ViewportFailed = static_cast<HRESULT>(0x82000007);
constexpr DisplayResult FrontBufferFailed = static_cast<HRESULT>(0x82000008);
constexpr DisplayResult ClipperFailed = static_cast<HRESULT>(0x82000009);
constexpr DisplayResult DisplayModeFailed = static_cast<HRESULT>(0x8200000A);
constexpr DisplayResult BackBufferFailed = static_cast<HRESULT>(0x8200000B);
constexpr DisplayResult ObjectsStillReferenced = static_cast<HRESULT>(0x8200000C);
constexpr DisplayResult DisplayDepthTooLow = static_cast<HRESULT>(0x8200000E);
constexpr DisplayResult NoFrontBuffer = static_cast<HRESULT>(0x8200000F);

// Wine's Direct3D carries out a windowed blit on a thread of its own after Blt has returned (its
// default, csmt), over whatever the window draws next, the status line. Where this is set (under
// Wine, from start-up) PresentFrame then reads one pixel of the front buffer, which waits for the
// blit; on Windows the blit is done when Blt returns and nothing is added.
extern bool presentWaitsForBlit;

// Owns every object it creates; the owner reads device without taking a reference. Final, since
// it is deleted through its own type and has no virtual destructor.
class DisplayFramework final {
 public:
  DisplayFramework();  // lists the devices, through AcceptDevice
  ~DisplayFramework();

  // Consulted for every device while the table is filled; a negative result leaves it out.
  virtual HRESULT AcceptDevice(const DDCAPS &driverCaps, const D3DDEVICEDESC7 &deviceDesc);

  // Chooses a device (software ones only when softwareDevice is nonzero) and opens it.
  HRESULT OpenDisplay(HWND window, DWORD flags, DWORD softwareDevice);
  HRESULT CreateDisplay(HWND window, GUID *driverGuid, GUID *deviceGuid, DDSURFACEDESC2 *mode,
                        DWORD flags);
  // Flip or blit the finished back buffer; DDERR_SURFACELOST asks for RecoverSurfaces.
  HRESULT PresentFrame();
  HRESULT RecoverSurfaces();
  // 0, or ObjectsStillReferenced when the device or DirectDraw outlived our references.
  HRESULT ReleaseDisplayObjects();

  HRESULT OpenDirectDraw(GUID *driverGuid, DWORD flags);
  HRESULT MakeFullScreenSurfaces(const DDSURFACEDESC2 &mode);
  HRESULT MakeWindowSurfaces();
  HRESULT OpenDevice(GUID *deviceGuid);
  HRESULT MakeDepthBuffer(GUID *deviceGuid);

  HWND window;
  BOOL fullScreen;
  BOOL stereo;
  int width;
  int height;
  RECT screenRect;  // in a window: the client area on the screen, renewed at every present
  DeviceEntry *chosenDevice;
  IDirectDraw7 *directDraw;
  IDirect3D7 *direct3D;
  IDirect3DDevice7 *device;  // renders into backBuffer
  IDirectDrawSurface7 *frontBuffer;
  IDirectDrawSurface7 *backBuffer;
  IDirectDrawSurface7 *leftBackBuffer;
  IDirectDrawSurface7 *depthBuffer;
  DWORD depthMemory;  // DDSCAPS_VIDEOMEMORY for the hardware devices, else DDSCAPS_SYSTEMMEMORY

  DisplayFramework(const DisplayFramework &) = delete;
  DisplayFramework &operator=(const DisplayFramework &) = delete;
};

// Copies format over wanted and stops when their depths agree.
HRESULT CALLBACK MatchDepthFormat(DDPIXELFORMAT *format, void *wanted);
