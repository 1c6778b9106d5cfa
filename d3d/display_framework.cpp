// The display framework: the DirectDraw surfaces and the Direct3D device of one window.
#include "d3d/display_framework.h"

#include <cstring>
#include <type_traits>

#include "d3d/texture_registry.h"

namespace {

// Opens, presents and releases the DirectDraw and Direct3D objects of one window. The constructor
// fills the shared device table, OpenDisplay picks an entry from it, and CreateDisplay builds
// DirectDraw, the surfaces, the device and the depth buffer in that order, releasing everything if
// a stage fails. PresentFrame then flips in full screen or blits in a window, and RecoverSurfaces
// follows when it reports lost surfaces. Members are null whenever their object doesn't exist,
// which lets the release code run at any stage.
HRESULT ForwardToFramework(const DDCAPS &driverCaps, const D3DDEVICEDESC7 &deviceDesc,
                           void *context) {
  // A negative result keeps the device out of the table.
  if (context == nullptr) return E_FAIL;
  return static_cast<DisplayFramework *>(context)->AcceptDevice(driverCaps, deviceDesc);
}

// Direct3D calls it back with its own calling convention (stdcall on 32-bit x86).
static_assert(std::is_same_v<decltype(&MatchDepthFormat), LPD3DENUMPIXELFORMATSCALLBACK>);

bool SameGuid(const GUID &a, const GUID &b) { return memcmp(&a, &b, sizeof(GUID)) == 0; }

// The client area in screen coordinates.
RECT ClientRectOnScreen(HWND window) {
  RECT rect;
  GetClientRect(window, &rect);
  // A RECT is laid out as two points, so each corner is converted in place. A 640 × 480 client
  // area at (100, 50) becomes 100, 50, 740, 530.
  ClientToScreen(window, reinterpret_cast<POINT *>(&rect.left));
  ClientToScreen(window, reinterpret_cast<POINT *>(&rect.right));
  return rect;
}

// Wine exports its version from ntdll; Windows does not.
bool RunsOnWine() {
  // Takes no reference on the module, so there is nothing to free.
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// Reading one pixel of the front buffer returns once the blit into it is done.
void WaitForBlit(IDirectDrawSurface7 *frontBuffer, const RECT &destination) {
  // A window partly off the left or top of the screen has negative coordinates, which lie outside
  // the surface. A left edge of −20 reads column 0 instead.
  const LONG left = destination.left > 0 ? destination.left : 0;
  const LONG top = destination.top > 0 ? destination.top : 0;
  RECT pixel = {left, top, left + 1, top + 1};
  DDSURFACEDESC2 desc = {};
  desc.dwSize = sizeof desc;
  // A failed lock is ignored: the frame has been blitted already, and only the wait is lost.
  if (SUCCEEDED(frontBuffer->Lock(&pixel, &desc, DDLOCK_WAIT | DDLOCK_READONLY, nullptr))) {
    frontBuffer->Unlock(&pixel);
  }
}

// Returns the references left after the release, or 0 for a null pointer. Clearing the pointer
// makes a second call do nothing.
template <class Interface>
ULONG ReleaseAndClear(Interface *&object) {
  ULONG remaining = 0;
  if (object != nullptr) {
    remaining = object->Release();
    object = nullptr;
  }
  return remaining;
}

}  // namespace

// Determined once at program start and read by PresentFrame for each windowed frame.
bool presentWaitsForBlit = RunsOnWine();

// Starts with every interface pointer null, so the destructor works even if no display was ever
// opened.
DisplayFramework::DisplayFramework()
    : window(nullptr),
      fullScreen(FALSE),
      stereo(FALSE),
      width(0),
      height(0),
      screenRect(),
      chosenDevice(nullptr),
      directDraw(nullptr),
      direct3D(nullptr),
      device(nullptr),
      frontBuffer(nullptr),
      backBuffer(nullptr),
      leftBackBuffer(nullptr),
      depthBuffer(nullptr),
      depthMemory(0) {
  // The result is dropped; when no device is usable, OpenDisplay reports it through ChooseDevice.
  ListDevices(ForwardToFramework, this);
}

// Textures go first, while the device and DirectDraw still exist. The mode arrays are freed for
// the whole process-wide table, not just for this object.
DisplayFramework::~DisplayFramework() {
  DropTextureSurfaces();
  ReleaseDisplayObjects();
  FreeDeviceModes();
}

// Accepts every device, since 0 isn't negative.
HRESULT DisplayFramework::AcceptDevice(const DDCAPS &, const D3DDEVICEDESC7 &) { return 0; }

// Any non-zero softwareDevice limits the choice to software devices. The GUID pointers passed on
// lead into the table entry.
HRESULT DisplayFramework::OpenDisplay(HWND window, DWORD flags, DWORD softwareDevice) {
  HRESULT result = ChooseDevice(&chosenDevice, softwareDevice ? SoftwareOnly : 0);
  if (FAILED(result)) return result;
  return CreateDisplay(window, chosenDevice->driverGuid, chosenDevice->deviceGuid,
                       (flags & FullScreenFlag) ? &chosenDevice->fullScreenMode : nullptr, flags);
}

HRESULT DisplayFramework::CreateDisplay(HWND window, GUID *driverGuid, GUID *deviceGuid,
                                        DDSURFACEDESC2 *mode, DWORD flags) {
  // Comes before the new window is stored, because the release resets the cooperative level of the
  // old one. It also comes before the argument check, so even a refused call closes the current
  // display.
  ReleaseDisplayObjects();
  if (window == nullptr || deviceGuid == nullptr || (mode == nullptr && (flags & FullScreenFlag))) {
    return E_INVALIDARG;
  }
  this->window = window;
  stereo = FALSE;
  fullScreen = (flags & FullScreenFlag) ? TRUE : FALSE;
  // The mode is read only after fullScreen is known to be true; the check above guarantees that it
  // isn't null then.
  if ((flags & StereoFlag) && fullScreen && (mode->ddsCaps.dwCaps2 & DDSCAPS2_STEREOSURFACELEFT)) {
    stereo = TRUE;
  }

  // A hardware rasteriser needs its depth buffer in video memory; software devices use system
  // memory.
  depthMemory = SameGuid(*deviceGuid, IID_IDirect3DHALDevice) ||
                        SameGuid(*deviceGuid, IID_IDirect3DTnLHalDevice)
                    ? DDSCAPS_VIDEOMEMORY
                    : DDSCAPS_SYSTEMMEMORY;
  // Each stage needs the one before: surfaces come from DirectDraw, the device renders to the back
  // buffer, and the depth buffer depends on the device's capabilities.
  HRESULT result = OpenDirectDraw(driverGuid, flags);
  if (SUCCEEDED(result)) result = fullScreen ? MakeFullScreenSurfaces(*mode) : MakeWindowSurfaces();
  if (SUCCEEDED(result)) result = OpenDevice(deviceGuid);
  if (SUCCEEDED(result) && (flags & DepthBufferFlag)) result = MakeDepthBuffer(deviceGuid);
  if (FAILED(result)) {
    ReleaseDisplayObjects();
    return result;
  }
  return 0;
}

HRESULT DisplayFramework::OpenDirectDraw(GUID *driverGuid, DWORD flags) {
  if (FAILED(directXEntryPoints.createDirectDraw(driverGuid, reinterpret_cast<void **>(&directDraw),
                                                 IID_IDirectDraw7, nullptr))) {
    directDraw = nullptr;
    return DirectDrawFailed;
  }
  // Exclusive full-screen access is needed to change the display mode and to flip.
  DWORD level = fullScreen ? DDSCL_FULLSCREEN | DDSCL_ALLOWREBOOT | DDSCL_EXCLUSIVE : DDSCL_NORMAL;
  // Direct3D may then keep the processor's floating-point unit in single precision.
  if (!(flags & NoFpuSetupFlag)) level |= DDSCL_FPUSETUP;
  if (FAILED(directDraw->SetCooperativeLevel(window, level))) return CooperativeLevelFailed;

  // Looks at the mode in force before any switch, in full screen too. If the query fails the depth
  // stays 0, which is also refused as too low.
  DDSURFACEDESC2 current = {};
  current.dwSize = sizeof current;
  directDraw->GetDisplayMode(&current);
  if (current.ddpfPixelFormat.dwRGBBitCount <= 8) return DisplayDepthTooLow;
  return 0;
}

HRESULT DisplayFramework::MakeFullScreenSurfaces(const DDSURFACEDESC2 &mode) {
  SetRect(&screenRect, 0, 0, mode.dwWidth, mode.dwHeight);
  width = screenRect.right;
  height = screenRect.bottom;
  DWORD bitCount = mode.ddpfPixelFormat.dwRGBBitCount;
  // 320 × 200 × 8 exists both as Mode X and as standard VGA mode; the flag picks the latter.
  DWORD modeFlags = (width == 320 && height == 200 && bitCount == 8) ? DDSDM_STANDARDVGAMODE : 0;
  if (FAILED(directDraw->SetDisplayMode(width, height, bitCount, mode.dwRefreshRate, modeFlags))) {
    return DisplayModeFailed;
  }

  DDSURFACEDESC2 desc = {};
  desc.dwSize = sizeof desc;
  // One back buffer, created together with the front buffer as a chain that PresentFrame can flip.
  desc.dwFlags = DDSD_CAPS | DDSD_BACKBUFFERCOUNT;
  desc.dwBackBufferCount = 1;
  desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX | DDSCAPS_3DDEVICE;
  if (stereo) {
    desc.ddsCaps.dwCaps |= DDSCAPS_VIDEOMEMORY;
    desc.ddsCaps.dwCaps2 = DDSCAPS2_STEREOSURFACELEFT;
  }
  HRESULT result = directDraw->CreateSurface(&desc, &frontBuffer, nullptr);
  if (FAILED(result)) {
    frontBuffer = nullptr;
    // Running out of video memory keeps its own code, so a caller can tell it from other failures.
    return result == DDERR_OUTOFVIDEOMEMORY ? result : FrontBufferFailed;
  }

  DDSCAPS2 caps = {};
  caps.dwCaps = DDSCAPS_BACKBUFFER;
  if (FAILED(frontBuffer->GetAttachedSurface(&caps, &backBuffer))) {
    backBuffer = nullptr;
    return BackBufferFailed;
  }
  backBuffer->AddRef();
  if (stereo) {
    caps.dwCaps = 0;
    caps.dwCaps2 = DDSCAPS2_STEREOSURFACELEFT;
    if (FAILED(backBuffer->GetAttachedSurface(&caps, &leftBackBuffer))) {
      leftBackBuffer = nullptr;
      return BackBufferFailed;
    }
    leftBackBuffer->AddRef();
  }
  return 0;
}

HRESULT DisplayFramework::MakeWindowSurfaces() {
  screenRect = ClientRectOnScreen(window);
  // The rectangle is in screen coordinates, so the size is a difference: 740 − 100 = 640.
  width = screenRect.right - screenRect.left;
  height = screenRect.bottom - screenRect.top;

  DDSURFACEDESC2 desc = {};
  desc.dwSize = sizeof desc;
  desc.dwFlags = DDSD_CAPS;
  desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
  HRESULT result = directDraw->CreateSurface(&desc, &frontBuffer, nullptr);
  if (FAILED(result)) {
    frontBuffer = nullptr;
    return result == DDERR_OUTOFVIDEOMEMORY ? result : FrontBufferFailed;
  }

  // In a window the primary surface is the whole desktop. The clipper confines blits to the
  // visible part of this window.
  IDirectDrawClipper *clipper = nullptr;
  if (FAILED(directDraw->CreateClipper(0, &clipper, nullptr))) return ClipperFailed;
  clipper->SetHWnd(0, window);
  frontBuffer->SetClipper(clipper);
  clipper->Release();  // the front buffer keeps it

  // The description is reused for an off-screen back buffer, which needs an explicit size. That
  // size stays fixed until the display is created again.
  desc.dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH;
  desc.dwWidth = width;
  desc.dwHeight = height;
  desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE;
  result = directDraw->CreateSurface(&desc, &backBuffer, nullptr);
  if (FAILED(result)) {
    backBuffer = nullptr;
    return result == DDERR_OUTOFVIDEOMEMORY ? result : BackBufferFailed;
  }
  return 0;
}

HRESULT DisplayFramework::OpenDevice(GUID *deviceGuid) {
  if (FAILED(directDraw->QueryInterface(IID_IDirect3D7, reinterpret_cast<void **>(&direct3D)))) {
    direct3D = nullptr;
    return Direct3DFailed;
  }
  if (FAILED(direct3D->CreateDevice(*deviceGuid, backBuffer, &device))) {
    device = nullptr;
    return DeviceFailed;
  }
  // The viewport covers the whole back buffer and the full depth range.
  D3DVIEWPORT7 viewport = {0, 0, static_cast<DWORD>(width), static_cast<DWORD>(height), 0.0f, 1.0f};
  if (FAILED(device->SetViewport(&viewport))) return ViewportFailed;
  return 0;
}

// The record behind wanted is both question and answer: its depth is compared, and the first
// format that matches replaces it whole. That also makes its dwSize non-zero, which tells
// MakeDepthBuffer that something was found.
HRESULT CALLBACK MatchDepthFormat(DDPIXELFORMAT *format, void *wanted) {
  DDPIXELFORMAT &target = *static_cast<DDPIXELFORMAT *>(wanted);
  if (format->dwZBufferBitDepth != target.dwZBufferBitDepth) return D3DENUMRET_OK;
  target = *format;
  return D3DENUMRET_CANCEL;
}

HRESULT DisplayFramework::MakeDepthBuffer(GUID *deviceGuid) {
  D3DDEVICEDESC7 caps = {};
  device->GetCaps(&caps);
  // Such a device removes hidden surfaces without a depth buffer, so having none counts as
  // success.
  if (caps.dpcTriCaps.dwRasterCaps & D3DPRASTERCAPS_ZBUFFERLESSHSR) return 0;

  DDSURFACEDESC2 desc = {};
  desc.dwSize = sizeof desc;
  // Supplies the size, so that the depth buffer matches the back buffer it is attached to.
  backBuffer->GetSurfaceDesc(&desc);
  desc.dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PIXELFORMAT;
  desc.ddsCaps.dwCaps = DDSCAPS_ZBUFFER | depthMemory;
  // dwSize 0 marks "nothing found yet"; dwZBufferBitDepth shares its field with dwRGBBitCount,
  // so the depth wanted first is the back buffer's colour depth.
  desc.ddpfPixelFormat.dwSize = 0;
  direct3D->EnumZBufferFormats(*deviceGuid, MatchDepthFormat, &desc.ddpfPixelFormat);
  if (desc.ddpfPixelFormat.dwSize == 0) {
    // The failed search left the record unchanged, so only the depth has to be replaced. A 32-bit
    // back buffer thus asks for 32 bits first, then for 16.
    desc.ddpfPixelFormat.dwZBufferBitDepth = 16;
    direct3D->EnumZBufferFormats(*deviceGuid, MatchDepthFormat, &desc.ddpfPixelFormat);
  }
  if (desc.ddpfPixelFormat.dwSize == 0) return DepthBufferFailed;

  HRESULT result = directDraw->CreateSurface(&desc, &depthBuffer, nullptr);
  if (FAILED(result)) {
    depthBuffer = nullptr;
    return result == DDERR_OUTOFVIDEOMEMORY ? result : DepthBufferFailed;
  }
  if (FAILED(backBuffer->AddAttachedSurface(depthBuffer))) return DepthBufferFailed;
  // In stereo both back buffers share the one depth buffer.
  if (stereo && FAILED(leftBackBuffer->AddAttachedSurface(depthBuffer))) return DepthBufferFailed;
  // The device takes up the attached depth buffer only when its target is set again.
  if (FAILED(device->SetRenderTarget(backBuffer, 0))) return DepthBufferFailed;
  return 0;
}

// Passes the flip's or blit's result through, so that the caller sees DDERR_SURFACELOST and can
// call RecoverSurfaces.
HRESULT DisplayFramework::PresentFrame() {
  if (frontBuffer == nullptr) return NoFrontBuffer;
  if (fullScreen)
    return frontBuffer->Flip(nullptr, stereo ? DDFLIP_WAIT | DDFLIP_STEREO : DDFLIP_WAIT);
  // A moved window is followed; a resized one gets the back buffer stretched.
  screenRect = ClientRectOnScreen(window);
  const HRESULT result = frontBuffer->Blt(&screenRect, backBuffer, nullptr, DDBLT_WAIT, nullptr);
  if (presentWaitsForBlit && SUCCEEDED(result)) WaitForBlit(frontBuffer, screenRect);
  return result;
}

// Restoring gives the surfaces their memory back but not their contents, so the textures are
// rebuilt afterwards.
HRESULT DisplayFramework::RecoverSurfaces() {
  if (directDraw != nullptr) directDraw->RestoreAllSurfaces();
  RebuildAllTextures(device);
  return 0;
}

// Works on a partly built display and may be repeated. Exclusive mode is left first, while
// DirectDraw exists; the device goes before the surfaces it renders to, and DirectDraw itself goes
// last.
HRESULT DisplayFramework::ReleaseDisplayObjects() {
  if (directDraw != nullptr) directDraw->SetCooperativeLevel(window, DDSCL_NORMAL);
  ULONG deviceReferences = ReleaseAndClear(device);
  ReleaseAndClear(backBuffer);
  ReleaseAndClear(leftBackBuffer);
  ReleaseAndClear(depthBuffer);
  ReleaseAndClear(frontBuffer);
  ReleaseAndClear(direct3D);
  ULONG directDrawReferences = ReleaseAndClear(directDraw);
  // Only the device and DirectDraw are checked. A count above 0 means that something else still
  // holds a reference, although the pointers here are already cleared.
  return deviceReferences != 0 || directDrawReferences != 0 ? ObjectsStillReferenced : 0;
}
