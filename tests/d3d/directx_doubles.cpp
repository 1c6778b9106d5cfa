// The fake DirectDraw 7 / Direct3D 7 platform the enumeration, framework and renderer tests run on.
#include "tests/d3d/directx_doubles.h"

#include <cstdio>

#include "d3d/device_enumeration.h"

// Imitates the part of DirectDraw 7 and Direct3D 7 that the tests need: the objects record what
// they are asked and answer from the settings and faults of one FakeMachine. FakePlatform
// publishes that machine through the global pointer and redirects the entry points to
// FakeEnumerate and FakeCreate. From there FakeDirectDraw hands out Direct3D, surfaces and
// clippers, and FakeDirect3D hands out devices. The machine owns every object made this way, so a
// test can inspect one after its last release, and Leaks() judges the reference counts. Most
// methods use the pointer unchecked and need a living FakePlatform.
FakeMachine *fakeMachine = nullptr;

// Indents an entry by two spaces for each release in progress, so at depth 2 it starts after four
// spaces and the log shows what was called from inside a release. Without a machine the entry is
// dropped.
void LogCall(const std::string &entry) {
  if (fakeMachine == nullptr) return;
  fakeMachine->log.push_back(std::string(2 * fakeMachine->releaseDepth, ' ') + entry);
}
// Has to be paired with LeaveRelease, or all later log entries keep the wrong indentation.
void EnterRelease() {
  if (fakeMachine != nullptr) ++fakeMachine->releaseDepth;
}
void LeaveRelease() {
  if (fakeMachine != nullptr) --fakeMachine->releaseDepth;
}

bool SameGuid(const GUID &a, const GUID &b) { return memcmp(&a, &b, sizeof(GUID)) == 0; }

void ResetDeviceTable() {
  // The modes are freed while the table still holds its entries; the memset wipes them.
  FreeDeviceModes();
  memset(&deviceTable, 0, sizeof deviceTable);
}

DDSURFACEDESC2 Mode(DWORD width, DWORD height, DWORD bits, DWORD refresh, DWORD caps2) {
  DDSURFACEDESC2 mode = {};
  mode.dwSize = sizeof mode;
  mode.dwFlags = DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT | DDSD_REFRESHRATE;
  mode.dwWidth = width;
  mode.dwHeight = height;
  mode.dwRefreshRate = refresh;
  mode.ddpfPixelFormat.dwSize = sizeof(DDPIXELFORMAT);
  // Only 8-bit modes are marked as palettised. The colour masks stay zero for every depth.
  mode.ddpfPixelFormat.dwFlags = bits == 8 ? DDPF_RGB | DDPF_PALETTEINDEXED8 : DDPF_RGB;
  mode.ddpfPixelFormat.dwRGBBitCount = bits;
  mode.ddsCaps.dwCaps2 = caps2;
  return mode;
}

FakeDeviceSpec TnLHalDevice() { return {"Fake T&L HAL", IID_IDirect3DTnLHalDevice, true}; }
FakeDeviceSpec HalDevice() { return {"Fake HAL", IID_IDirect3DHALDevice, true}; }
FakeDeviceSpec RgbDevice() { return {"Fake RGB Emulation", IID_IDirect3DRGBDevice, false}; }
FakeDeviceSpec RefDevice() { return {"Fake Reference Rasterizer", IID_IDirect3DRefDevice, false}; }

// The T&L device that the renderer prefers is listed last and the RGB device first, so code that
// merely took the first entry would be found out.
FakeDriverSpec TypicalPrimaryDriver() {
  FakeDriverSpec driver;
  driver.modes = {Mode(640, 480, 16), Mode(640, 480, 32), Mode(800, 600, 16), Mode(800, 600, 32)};
  driver.devices = {RgbDevice(), RefDevice(), HalDevice(), TnLHalDevice()};
  return driver;
}

namespace {

// Hands the object to the machine and returns it as a plain pointer. A count that reaches zero
// therefore does not free the memory; the pointer stays valid until the machine's list goes.
template <class T>
T *Keep(std::vector<std::unique_ptr<T>> &objects, T *object) {
  objects.emplace_back(object);
  return object;
}

// Serves both the device listing and GetCaps, so the two cannot disagree about a device. The depth
// buffer bits are fixed here and do not follow the machine's depthFormats.
D3DDEVICEDESC7 Describe(const FakeDeviceSpec &spec) {
  D3DDEVICEDESC7 desc = {};
  desc.dwDevCaps = spec.hardware ? D3DDEVCAPS_HWRASTERIZATION : 0;
  desc.dpcTriCaps.dwSize = sizeof(D3DPRIMCAPS);
  desc.dpcTriCaps.dwRasterCaps = spec.rasterCaps;
  desc.dpcLineCaps.dwSize = sizeof(D3DPRIMCAPS);
  desc.dwDeviceRenderBitDepth = spec.renderDepths;
  desc.dwDeviceZBufferBitDepth = DDBD_16 | DDBD_24 | DDBD_32;
  desc.dwMaxTextureWidth = desc.dwMaxTextureHeight = 2048;
  desc.dwMinTextureWidth = desc.dwMinTextureHeight = 1;
  desc.dwMaxActiveLights = 8;
  desc.deviceGUID = spec.guid;
  desc.dwVertexProcessingCaps = spec.vertexProcessingCaps;
  return desc;
}

DDPIXELFORMAT RgbFormat(DWORD bits, bool alpha) {
  DDPIXELFORMAT format = {};
  format.dwSize = sizeof format;
  format.dwFlags = DDPF_RGB | (alpha ? DDPF_ALPHAPIXELS : 0);
  format.dwRGBBitCount = bits;
  // 16 bits are split 5-6-5 among red, green and blue; any other depth gets eight bits per colour.
  if (bits == 16) {
    format.dwRBitMask = 0xF800;
    format.dwGBitMask = 0x07E0;
    format.dwBBitMask = 0x001F;
  } else {
    format.dwRBitMask = 0x00FF0000;
    format.dwGBitMask = 0x0000FF00;
    format.dwBBitMask = 0x000000FF;
    format.dwRGBAlphaBitMask = alpha ? 0xFF000000 : 0;
  }
  return format;
}

HRESULT WINAPI FakeEnumerate(LPDDENUMCALLBACKEXA callback, LPVOID context, DWORD flags) {
  fakeMachine->enumerateFlags = flags;
  for (FakeDriverSpec &driver : fakeMachine->drivers) {
    // The callback takes a pointer it could write through, so it gets a copy that is valid only
    // during the call.
    GUID guid = driver.guid;
    // The primary driver is announced with a null GUID, as DirectDraw does. A callback that
    // returns zero ends the listing, which still counts as a success.
    if (!callback(driver.hasGuid ? &guid : nullptr, const_cast<char *>(driver.description.c_str()),
                  const_cast<char *>("display"), context, nullptr)) {
      break;
    }
  }
  return DD_OK;
}

HRESULT WINAPI FakeCreate(GUID *driverGuid, LPVOID *object, REFIID iid, IUnknown *) {
  *object = nullptr;
  if (!SameGuid(iid, IID_IDirectDraw7)) return E_NOINTERFACE;
  for (const FakeDriverSpec &driver : fakeMachine->drivers) {
    // A null GUID asks for the primary driver, the one without a GUID; otherwise the GUIDs must be
    // equal.
    bool match = driverGuid == nullptr ? !driver.hasGuid
                                       : driver.hasGuid && SameGuid(*driverGuid, driver.guid);
    if (!match) continue;
    // createFails hits the listing and the later open alike, createFailsOnOpen only the open, once
    // listingDone is set.
    if (driver.createFails || (fakeMachine->listingDone && fakeMachine->faults.createFailsOnOpen)) {
      return DDERR_GENERIC;
    }
    FakeDirectDraw *directDraw = Keep(fakeMachine->directDraws, new FakeDirectDraw);
    directDraw->name = "directDraw";
    // Points into the machine's driver list, so that list must not be replaced or grown while this
    // object is in use.
    directDraw->driver = &driver;
    *object = static_cast<IDirectDraw7 *>(directDraw);
    return DD_OK;
  }
  return DDERR_INVALIDDIRECTDRAWGUID;
}

}  // namespace

HRESULT FakeClipper::SetHWnd(DWORD flags, HWND window) {
  boundFlags = flags;
  boundWindow = window;
  return DD_OK;
}

HRESULT FakeSurface::AddAttachedSurface(LPDIRECTDRAWSURFACE7 surface) {
  // On this fault nothing is attached and no reference is taken, so there is nothing to give back.
  if (FAILED(fakeMachine->faults.attachDepth)) return fakeMachine->faults.attachDepth;
  // The attachment holds a reference of its own, which LastReleased gives back.
  surface->AddRef();
  attached.push_back(static_cast<FakeSurface *>(surface));
  return DD_OK;
}

HRESULT FakeSurface::Blt(LPRECT destination, LPDIRECTDRAWSURFACE7 source, LPRECT sourceRect,
                         DWORD flags, LPDDBLTFX) {
  LogCall("Blt " + name);
  ++blits;
  // The -1 rectangle records that the caller passed none.
  lastBlitDestination = destination ? *destination : RECT{-1, -1, -1, -1};
  lastBlitSource = source;
  lastBlitHadSourceRect = sourceRect != nullptr;
  lastBlitFlags = flags;
  // Flip draws on the same queue: each present, on any surface, takes the front result, and an
  // empty queue means success. With one DDERR_SURFACELOST in it, the first present fails and the
  // next succeeds.
  std::vector<HRESULT> &results = fakeMachine->faults.presents;
  if (results.empty()) return DD_OK;
  HRESULT result = results.front();
  results.erase(results.begin());
  return result;
}

HRESULT FakeSurface::Flip(LPDIRECTDRAWSURFACE7, DWORD flags) {
  LogCall("Flip " + name);
  // Counted before the result is chosen, so a failed flip counts too.
  ++flips;
  lastFlipFlags = flags;
  std::vector<HRESULT> &results = fakeMachine->faults.presents;
  if (results.empty()) return DD_OK;
  HRESULT result = results.front();
  results.erase(results.begin());
  return result;
}

HRESULT FakeSurface::GetAttachedSurface(LPDDSCAPS2 caps, LPDIRECTDRAWSURFACE7 *surface) {
  const FakeFaults &faults = fakeMachine->faults;
  // The stereo bit is tested first, so a request for the left surface gets its own fault even if
  // it also asks for a back buffer.
  const HRESULT fault = (caps->dwCaps2 & DDSCAPS2_STEREOSURFACELEFT) ? faults.attachedLeft
                        : (caps->dwCaps & DDSCAPS_BACKBUFFER)       ? faults.attachedBack
                                                                    : DD_OK;
  if (FAILED(fault)) {
    *surface = nullptr;
    return fault;
  }
  for (auto *list : {&implicit, &attached}) {
    for (FakeSurface *candidate : *list) {
      const DDSCAPS2 &has = candidate->desc.ddsCaps;
      // All requested bits must be present, but extra ones do no harm: a request for
      // DDSCAPS_BACKBUFFER finds a surface that is also marked flip, complex and 3D device.
      // Surfaces created along with this one are searched before those attached later.
      if ((has.dwCaps & caps->dwCaps) == caps->dwCaps &&
          (has.dwCaps2 & caps->dwCaps2) == caps->dwCaps2) {
        // The caller receives a reference and has to release it.
        candidate->AddRef();
        *surface = candidate;
        return DD_OK;
      }
    }
  }
  *surface = nullptr;
  return DDERR_NOTFOUND;
}

HRESULT FakeSurface::GetSurfaceDesc(LPDDSURFACEDESC2 out) {
  // Insists that the caller has filled in dwSize; otherwise the description is left untouched.
  if (out->dwSize != sizeof(DDSURFACEDESC2)) return DDERR_INVALIDPARAMS;
  *out = desc;
  return DD_OK;
}

HRESULT FakeSurface::SetClipper(LPDIRECTDRAWCLIPPER newClipper) {
  // The new clipper is referenced before the old one is released, so setting the same one again
  // cannot bring its count to zero in between. Null just detaches.
  if (newClipper != nullptr) newClipper->AddRef();
  if (clipper != nullptr) clipper->Release();
  clipper = static_cast<FakeClipper *>(newClipper);
  return DD_OK;
}

HRESULT FakeSurface::GetDDInterface(LPVOID *directDraw) {
  // The caller gets its own reference; if it is not released, Leaks() reports the DirectDraw.
  owner->AddRef();
  *directDraw = static_cast<IDirectDraw7 *>(owner);
  return DD_OK;
}

HRESULT FakeSurface::Lock(LPRECT rect, LPDDSURFACEDESC2 out, DWORD flags, HANDLE) {
  LogCall("Lock " + name);
  ++locks;
  lastLockRect = rect ? *rect : RECT{-1, -1, -1, -1};
  lastLockFlags = flags;
  *out = desc;
  out->dwSize = sizeof(DDSURFACEDESC2);
  // Rows lie without padding: 256 pixels of 16 bits give a pitch of 512 bytes.
  out->lPitch = desc.dwWidth * (desc.ddpfPixelFormat.dwRGBBitCount / 8);
  // CreateSurface gives memory to textures alone, so only a locked texture has pixels to write to.
  out->lpSurface = memory.data();
  return DD_OK;
}

HRESULT FakeSurface::Unlock(LPRECT) {
  LogCall("Unlock " + name);
  ++unlocks;
  return DD_OK;
}

// Gives back what the surface holds. The owner comes last, since this may be its final reference.
// Emptying the lists and the clipper pointer keeps a second pass from releasing them again.
void FakeSurface::LastReleased() {
  destroyed = true;
  for (FakeSurface *surface : attached) surface->Release();
  attached.clear();
  if (clipper != nullptr) clipper->Release();
  clipper = nullptr;
  // The implicit surfaces of a complex surface go with it, whatever their count.
  for (FakeSurface *surface : implicit) {
    // Set to zero without a Release, then torn down by the same routine, so a left surface below a
    // back buffer goes as well.
    surface->references = 0;
    surface->LastReleased();
  }
  implicit.clear();
  // Only surfaces that were asked for directly took a reference to the owner; releasing for an
  // implicit one would be one release too many.
  if (holdsOwner) owner->Release();
}

HRESULT FakeDevice::GetCaps(D3DDEVICEDESC7 *desc) {
  calls.push_back("GetCaps");
  // The description is left unwritten when the fault is set, so the caller must look at the result
  // first.
  if (FAILED(fakeMachine->faults.deviceCaps)) return fakeMachine->faults.deviceCaps;
  *desc = Describe(spec);
  return D3D_OK;
}

HRESULT FakeDevice::EnumTextureFormats(LPD3DENUMPIXELFORMATSCALLBACK callback, void *context) {
  calls.push_back("EnumTextureFormats");
  DDPIXELFORMAT formats[] = {RgbFormat(16, false), RgbFormat(32, true), RgbFormat(32, false)};
  for (DDPIXELFORMAT &format : formats) {
    // The callback can stop the listing early, and the result is still a success.
    if (callback(&format, context) == D3DENUMRET_CANCEL) break;
  }
  return D3D_OK;
}

HRESULT FakeDevice::BeginScene() {
  calls.push_back("BeginScene");
  // Already recorded as a call at this point, but the scene stays closed, so an EndScene after it
  // would return an error.
  if (FAILED(fakeMachine->faults.beginScene)) return fakeMachine->faults.beginScene;
  sceneOpen = true;
  return D3D_OK;
}

HRESULT FakeDevice::EndScene() {
  calls.push_back("EndScene");
  // Catches an EndScene without a successful BeginScene, or a second one in a row.
  if (!sceneOpen) return D3DERR_SCENE_NOT_IN_SCENE;
  sceneOpen = false;
  return D3D_OK;
}

HRESULT FakeDevice::SetRenderTarget(IDirectDrawSurface7 *surface, DWORD) {
  calls.push_back("SetRenderTarget");
  if (FAILED(fakeMachine->faults.renderTarget)) return fakeMachine->faults.renderTarget;
  // Referenced before the old target is released, in case both are the same surface. A fault above
  // leaves the old target in place.
  surface->AddRef();
  if (renderTarget != nullptr) renderTarget->Release();
  renderTarget = static_cast<FakeSurface *>(surface);
  return D3D_OK;
}

HRESULT FakeDevice::GetRenderTarget(IDirectDrawSurface7 **surface) {
  calls.push_back("GetRenderTarget");
  // Relies on a target being set, which CreateDevice sees to; the reference goes to the caller.
  renderTarget->AddRef();
  *surface = renderTarget;
  return D3D_OK;
}

HRESULT FakeDevice::Clear(DWORD count, D3DRECT *rects, DWORD flags, D3DCOLOR color, D3DVALUE z,
                          DWORD stencil) {
  calls.push_back("Clear");
  // Just the arguments of the latest clear are kept; no pixels are touched.
  clearCount = count;
  clearRectsNull = rects == nullptr;
  clearFlags = flags;
  clearColor = color;
  clearDepth = z;
  clearStencil = stencil;
  return D3D_OK;
}

HRESULT FakeDevice::SetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX *matrix) {
  calls.push_back("SetTransform");
  // The matrix is copied, as the caller may reuse its own. Entries pile up from frame to frame
  // until a test clears them.
  transforms.push_back({state, *matrix});
  return D3D_OK;
}

HRESULT FakeDevice::SetViewport(D3DVIEWPORT7 *data) {
  calls.push_back("SetViewport");
  if (FAILED(fakeMachine->faults.viewport)) return fakeMachine->faults.viewport;
  viewport = *data;
  return D3D_OK;
}

HRESULT FakeDevice::SetMaterial(D3DMATERIAL7 *material) {
  calls.push_back("SetMaterial");
  materials.push_back(*material);
  return D3D_OK;
}

HRESULT FakeDevice::SetLight(DWORD index, D3DLIGHT7 *light) {
  calls.push_back("SetLight");
  lights.push_back({index, *light});
  return D3D_OK;
}

HRESULT FakeDevice::SetRenderState(D3DRENDERSTATETYPE state, DWORD value) {
  calls.push_back("SetRenderState");
  renderStates.push_back({state, value});
  return D3D_OK;
}

HRESULT FakeDevice::DrawPrimitive(D3DPRIMITIVETYPE type, DWORD fvf, void *data, DWORD count,
                                  DWORD flags) {
  calls.push_back("DrawPrimitive");
  // Recorded before the vertices are appended, so the size at this moment is the index of this
  // draw's first vertex.
  draws.push_back({type, fvf, data, count, flags, vertices.size()});
  // Only this format has a layout known here. For others the data address is kept for comparison,
  // but nothing is read from it.
  if (fvf == D3DFVF_VERTEX) {
    const D3DVERTEX *first = static_cast<const D3DVERTEX *>(data);
    // Copied at once, because the caller may refill the same buffer for its next draw.
    vertices.insert(vertices.end(), first, first + count);
  }
  return D3D_OK;
}

HRESULT FakeDevice::LightEnable(DWORD index, WINBOOL enable) {
  calls.push_back("LightEnable");
  lightsEnabled.push_back({index, enable});
  return D3D_OK;
}

void FakeDevice::LastReleased() {
  // Gives back the reference taken in CreateDevice or SetRenderTarget.
  if (renderTarget != nullptr) renderTarget->Release();
  renderTarget = nullptr;
}

HRESULT FakeDirect3D::EnumDevices(LPD3DENUMDEVICESCALLBACK7 callback, void *context) {
  // Devices named in brokenDevices are listed all the same; they fail only when one is created.
  for (const FakeDeviceSpec &spec : owner->driver->devices) {
    D3DDEVICEDESC7 desc = Describe(spec);
    if (callback(const_cast<char *>(spec.description.c_str()), const_cast<char *>(spec.name.c_str()),
                 &desc, context) == D3DENUMRET_CANCEL) {
      break;
    }
  }
  return D3D_OK;
}

HRESULT FakeDirect3D::CreateDevice(REFCLSID guid, IDirectDrawSurface7 *surface,
                                   IDirect3DDevice7 **device) {
  *device = nullptr;
  // This fault stops every device, while the list after it refuses single ones by GUID, which is
  // how a test forces a fallback.
  if (FAILED(fakeMachine->faults.createDevice)) return fakeMachine->faults.createDevice;
  for (const GUID &broken : fakeMachine->faults.brokenDevices) {
    if (SameGuid(broken, guid)) return D3DERR_INVALID_DEVICE;
  }
  for (const FakeDeviceSpec &spec : owner->driver->devices) {
    // A GUID that the driver does not list ends in E_INVALIDARG.
    if (!SameGuid(spec.guid, guid)) continue;
    FakeDevice *made = Keep(fakeMachine->devices, new FakeDevice);
    made->name = "device";
    made->spec = spec;
    made->guid = guid;
    // The device holds its target from the start, so the surface outlives a release by the caller.
    surface->AddRef();
    made->renderTarget = static_cast<FakeSurface *>(surface);
    *device = made;
    return D3D_OK;
  }
  return E_INVALIDARG;
}

HRESULT FakeDirect3D::EnumZBufferFormats(REFCLSID, LPD3DENUMPIXELFORMATSCALLBACK callback,
                                         void *context) {
  ++depthEnumerations;
  for (DWORD depth : fakeMachine->depthFormats) {
    DDPIXELFORMAT format = {};
    format.dwSize = sizeof format;
    format.dwFlags = DDPF_ZBUFFER;
    format.dwZBufferBitDepth = depth;
    // A 24-bit depth gives 0x00FFFFFF. The full 32 bits are written out because shifting a 32-bit
    // value by 32 is undefined.
    format.dwZBitMask = depth == 32 ? 0xFFFFFFFF : (1u << depth) - 1;
    if (callback(&format, context) == D3DENUMRET_CANCEL) break;
  }
  return D3D_OK;
}

HRESULT FakeDirectDraw::QueryInterface(REFIID iid, void **object) {
  *object = nullptr;
  // noDirect3D refuses during the listing as well; the fault applies only after listingDone, so a
  // driver can be listed properly and then fail to open.
  if (!SameGuid(iid, IID_IDirect3D7) || driver->noDirect3D ||
      (fakeMachine->listingDone && fakeMachine->faults.noDirect3DOnOpen)) {
    return E_NOINTERFACE;
  }
  FakeDirect3D *direct3D = Keep(fakeMachine->direct3Ds, new FakeDirect3D);
  direct3D->name = "direct3D";
  direct3D->owner = this;
  // The Direct3D object keeps its DirectDraw alive with this reference; FakeDirect3D::LastReleased
  // returns it.
  AddRef();
  *object = static_cast<IDirect3D7 *>(direct3D);
  return S_OK;
}

HRESULT FakeDirectDraw::GetCaps(LPDDCAPS driverCaps, LPDDCAPS emulationCaps) {
  // The sizes are kept so that a test can check that the caller filled in both structures before
  // the call.
  capsSizes[0] = driverCaps->dwSize;
  capsSizes[1] = emulationCaps->dwSize;
  driverCaps->dwCaps2 = driver->caps2;
  emulationCaps->dwCaps2 = 0;
  return DD_OK;
}

HRESULT FakeDirectDraw::EnumDisplayModes(DWORD, LPDDSURFACEDESC2, LPVOID context,
                                         LPDDENUMMODESCALLBACK2 callback) {
  // Each mode is passed as a copy, so a callback that changes it leaves the driver's list as it
  // was.
  for (DDSURFACEDESC2 mode : driver->modes) {
    if (callback(&mode, context) == DDENUMRET_CANCEL) break;
  }
  return DD_OK;
}

void FakeDirect3D::LastReleased() { owner->Release(); }

HRESULT FakeDirectDraw::SetCooperativeLevel(HWND window, DWORD flags) {
  // The longest entry is 22 characters of text, 8 hexadecimal digits and the end mark, 31 in all.
  char entry[40];
  snprintf(entry, sizeof entry, "SetCooperativeLevel 0x%lX", flags);
  LogCall(entry);
  cooperativeLevels.push_back({window, flags});
  // The request is logged and recorded even when the set result is a failure.
  return fakeMachine->faults.cooperativeLevel;
}

HRESULT FakeDirectDraw::GetDisplayMode(LPDDSURFACEDESC2 desc) {
  // Read first, because the next line overwrites the whole structure. The desktop is always 1024
  // by 768; only its depth can be set.
  displayModeSize = desc->dwSize;
  *desc = Mode(1024, 768, fakeMachine->displayBits);
  return DD_OK;
}

HRESULT FakeDirectDraw::SetDisplayMode(DWORD width, DWORD height, DWORD bits, DWORD refresh,
                                       DWORD flags) {
  modeSets.push_back({width, height, bits, refresh, flags});
  if (FAILED(fakeMachine->faults.setDisplayMode)) return fakeMachine->faults.setDisplayMode;
  // Refuses a zero width or height, but does not check the size against the driver's modes.
  return width == 0 || height == 0 ? DDERR_INVALIDMODE : DD_OK;
}

HRESULT FakeDirectDraw::CreateSurface(LPDDSURFACEDESC2 desc, LPDIRECTDRAWSURFACE7 *out,
                                      IUnknown *) {
  *out = nullptr;
  DWORD caps = desc->ddsCaps.dwCaps;
  // The order decides when several bits are set: primary before depth before texture. Whatever has
  // none of these bits counts as a back buffer.
  SurfaceKind kind = (caps & DDSCAPS_PRIMARYSURFACE) ? SurfaceKind::Primary
                     : (caps & DDSCAPS_ZBUFFER)      ? SurfaceKind::Depth
                     : (caps & DDSCAPS_TEXTURE)      ? SurfaceKind::Texture
                                                     : SurfaceKind::Back;
  const FakeFaults &faults = fakeMachine->faults;
  HRESULT fault = kind == SurfaceKind::Primary ? faults.primary
                  : kind == SurfaceKind::Depth ? faults.depthBuffer
                  : kind == SurfaceKind::Back  ? faults.backBuffer
                                               : DD_OK;
  // Leaves before anything is made, so a failed creation holds no reference to this DirectDraw.
  if (FAILED(fault)) return fault;

  // Makes a surface without a reference to its owner; only the one returned to the caller gets
  // that, further down. The names must stay in the order of the SurfaceKind values that index
  // them.
  auto make = [this](SurfaceKind madeKind, const DDSURFACEDESC2 &madeDesc) {
    static const char *const names[] = {"front", "back", "left", "depth", "texture"};
    FakeSurface *surface = Keep(fakeMachine->surfaces, new FakeSurface);
    surface->name = names[static_cast<int>(madeKind)];
    surface->kind = madeKind;
    surface->desc = madeDesc;
    surface->owner = this;
    return surface;
  };
  DDSURFACEDESC2 made = *desc;
  // Colour surfaces take the machine's depth, whatever was asked for; depth buffers and textures
  // keep the format of the request.
  if (kind == SurfaceKind::Back || kind == SurfaceKind::Primary) {
    made.dwFlags |= DDSD_PIXELFORMAT;
    made.ddpfPixelFormat = RgbFormat(fakeMachine->backBufferBits, false);
  }
  FakeSurface *surface = make(kind, made);
  // The caller's own description is kept beside the completed one, so a test can check exactly
  // what was asked.
  surface->requested = *desc;
  surface->holdsOwner = true;
  AddRef();
  if (kind == SurfaceKind::Texture) {
    // Width times height times bits, divided by 8: 256 by 256 at 16 bits makes 131,072 bytes.
    surface->memory.resize(made.dwWidth * made.dwHeight * made.ddpfPixelFormat.dwRGBBitCount / 8);
  }
  // A primary surface with a back buffer count starts a flipping chain. One back buffer is made
  // whatever the count, and it belongs to the primary.
  if (kind == SurfaceKind::Primary && (desc->dwFlags & DDSD_BACKBUFFERCOUNT)) {
    DDSURFACEDESC2 back = made;
    back.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
    back.ddsCaps.dwCaps = DDSCAPS_BACKBUFFER | DDSCAPS_FLIP | DDSCAPS_COMPLEX | DDSCAPS_3DDEVICE;
    back.ddsCaps.dwCaps2 = 0;
    FakeSurface *backBuffer = make(SurfaceKind::Back, back);
    surface->implicit.push_back(backBuffer);
    if (desc->ddsCaps.dwCaps2 & DDSCAPS2_STEREOSURFACELEFT) {
      back.ddsCaps.dwCaps = DDSCAPS_3DDEVICE;
      back.ddsCaps.dwCaps2 = DDSCAPS2_STEREOSURFACELEFT;
      // The left surface hangs on the back buffer, not on the primary, so it is found by asking
      // the back buffer for its attached surfaces.
      backBuffer->implicit.push_back(make(SurfaceKind::Left, back));
    }
  }
  *out = surface;
  return DD_OK;
}

HRESULT FakeDirectDraw::CreateClipper(DWORD, LPDIRECTDRAWCLIPPER *clipper, IUnknown *) {
  *clipper = nullptr;
  if (FAILED(fakeMachine->faults.clipper)) return fakeMachine->faults.clipper;
  *clipper = Keep(fakeMachine->clippers, new FakeClipper);
  static_cast<FakeClipper *>(*clipper)->name = "clipper";
  return DD_OK;
}

HRESULT FakeDirectDraw::RestoreAllSurfaces() {
  // Only counts the call, which is how tests see that a lost surface was dealt with.
  ++restores;
  return DD_OK;
}

FakeSurface *FakeMachine::Find(SurfaceKind kind) const {
  // Searches from the newest, so after a rebuild the current surface is found. Released ones are
  // still in the list and can be returned too; null means that none of the kind was ever made.
  for (auto it = surfaces.rbegin(); it != surfaces.rend(); ++it) {
    if ((*it)->kind == kind) return it->get();
  }
  return nullptr;
}

std::string FakeMachine::Leaks() const {
  std::string leaks;
  // An empty result means that every count came out even. A destroyed surface is excused for
  // references left over, but too many releases are reported in any case.
  auto check = [&leaks](const char *what, ULONG references, int overReleases, bool destroyed) {
    if (references != 0 && !destroyed) leaks += std::string(what) + " still referenced; ";
    if (overReleases != 0) leaks += std::string(what) + " released too often; ";
  };
  for (auto &object : directDraws)
    check("DirectDraw", object->references, object->overReleases, false);
  for (auto &object : direct3Ds) check("Direct3D", object->references, object->overReleases, false);
  for (auto &object : devices) check("device", object->references, object->overReleases, false);
  for (auto &object : clippers) check("clipper", object->references, object->overReleases, false);
  for (auto &object : surfaces) {
    check("surface", object->references, object->overReleases, object->destroyed);
  }
  return leaks;
}

// The real entry points are copied in the initialiser, before the body replaces them; the
// destructor puts them back.
FakePlatform::FakePlatform() : saved(directXEntryPoints) {
  ResetDeviceTable();
  fakeMachine = &machine;
  directXEntryPoints = {FakeEnumerate, FakeCreate};
}

FakePlatform::~FakePlatform() {
  ResetDeviceTable();
  directXEntryPoints = saved;
  // The machine member is destroyed after this body has run, so by then the pointer is null and
  // the logging helpers do nothing.
  fakeMachine = nullptr;
}
