// Test doubles of DirectDraw 7 and Direct3D 7: a configurable machine of drivers and devices whose
// objects count their references and record what the code under test asked of them.
#pragma once

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "d3d/directx_services.h"
#include "tests/d3d/com_stubs.h"

class FakeSurface;
class FakeDevice;

// One Direct3D device a driver reports.
struct FakeDeviceSpec {
  std::string name;
  GUID guid;
  bool hardware;
  DWORD renderDepths = DDBD_16 | DDBD_32;
  DWORD rasterCaps = 0;
  DWORD vertexProcessingCaps = D3DVTXPCAPS_POSITIONALLIGHTS;
  std::string description = "a fake device";  // as EnumDevices gives it
};

struct FakeDriverSpec {
  bool hasGuid = false;  // false: the primary display driver
  GUID guid = {};
  std::string description = "Primary Display Driver";
  DWORD caps2 = DDCAPS2_CANRENDERWINDOWED;
  std::vector<DDSURFACEDESC2> modes;
  std::vector<FakeDeviceSpec> devices;
  bool createFails = false;
  bool noDirect3D = false;
};

DDSURFACEDESC2 Mode(DWORD width, DWORD height, DWORD bits, DWORD refresh = 60, DWORD caps2 = 0);
FakeDeviceSpec TnLHalDevice();
FakeDeviceSpec HalDevice();
FakeDeviceSpec RgbDevice();
FakeDeviceSpec RefDevice();
// A primary display driver at 640 × 480 and 800 × 600, 16 and 32 bits, with the four devices.
FakeDriverSpec TypicalPrimaryDriver();

// Appends an entry to the machine's log of calls, one log across all objects; a call made while an
// object gives back what it held is indented under that object's release.
void LogCall(const std::string &entry);
void EnterRelease();
void LeaveRelease();

// An object that counts its references, logs each release as "Release <name> -> <count left>"
// and, once the last one goes, gives back the references it holds on other objects.
template <class Base>
class Counted : public Base {
 public:
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references; }
  ULONG STDMETHODCALLTYPE Release() override {
    if (references == 0) {
      ++overReleases;
      LogCall("Release " + name + " again");
      return 0;
    }
    const ULONG left = --references;
    LogCall("Release " + name + " -> " + std::to_string(left));
    if (left == 0) {
      EnterRelease();
      LastReleased();
      LeaveRelease();
    }
    return left;
  }
  virtual void LastReleased() {}

  std::string name = "object";
  ULONG references = 1;
  int overReleases = 0;
};

class FakeClipper final : public Counted<DirectDrawClipperStub> {
 public:
  HRESULT STDMETHODCALLTYPE SetHWnd(DWORD flags, HWND window) override;
  HWND boundWindow = nullptr;
  DWORD boundFlags = 0xFFFFFFFF;
};

enum class SurfaceKind { Primary, Back, Left, Depth, Texture };

// A surface that CreateSurface made holds a reference on its DirectDraw object, as DirectDraw 7
// surfaces do; the surfaces of a complex surface live and die with it.
class FakeSurface final : public Counted<DirectDrawSurface7Stub> {
 public:
  HRESULT STDMETHODCALLTYPE AddAttachedSurface(LPDIRECTDRAWSURFACE7 surface) override;
  HRESULT STDMETHODCALLTYPE Blt(LPRECT destination, LPDIRECTDRAWSURFACE7 source, LPRECT sourceRect,
                                DWORD flags, LPDDBLTFX effects) override;
  HRESULT STDMETHODCALLTYPE Flip(LPDIRECTDRAWSURFACE7 target, DWORD flags) override;
  HRESULT STDMETHODCALLTYPE GetAttachedSurface(LPDDSCAPS2 caps,
                                               LPDIRECTDRAWSURFACE7 *surface) override;
  HRESULT STDMETHODCALLTYPE GetSurfaceDesc(LPDDSURFACEDESC2 desc) override;
  HRESULT STDMETHODCALLTYPE SetClipper(LPDIRECTDRAWCLIPPER clipper) override;
  HRESULT STDMETHODCALLTYPE GetDDInterface(LPVOID *directDraw) override;
  HRESULT STDMETHODCALLTYPE Lock(LPRECT rect, LPDDSURFACEDESC2 desc, DWORD flags,
                                 HANDLE event) override;
  HRESULT STDMETHODCALLTYPE Unlock(LPRECT rect) override;
  void LastReleased() override;

  SurfaceKind kind = SurfaceKind::Primary;
  DDSURFACEDESC2 requested = {};  // as the code asked for it
  DDSURFACEDESC2 desc = {};       // as the fake made it
  class FakeDirectDraw *owner = nullptr;
  bool holdsOwner = false;  // made by CreateSurface, not with a complex surface: holds owner
  std::vector<FakeSurface *> attached;  // each holds a reference, except the implicit ones
  std::vector<FakeSurface *> implicit;  // made with a complex surface, destroyed with it
  FakeClipper *clipper = nullptr;
  std::vector<BYTE> memory;
  int blits = 0;
  RECT lastBlitDestination = {};
  IDirectDrawSurface7 *lastBlitSource = nullptr;
  bool lastBlitHadSourceRect = true;
  DWORD lastBlitFlags = 0;
  int flips = 0;
  DWORD lastFlipFlags = 0;
  int locks = 0;
  int unlocks = 0;
  RECT lastLockRect = {};
  DWORD lastLockFlags = 0;
  bool destroyed = false;
};

class FakeDevice final : public Counted<Direct3DDevice7Stub> {
 public:
  HRESULT STDMETHODCALLTYPE GetCaps(D3DDEVICEDESC7 *desc) override;
  HRESULT STDMETHODCALLTYPE EnumTextureFormats(LPD3DENUMPIXELFORMATSCALLBACK callback,
                                               void *context) override;
  HRESULT STDMETHODCALLTYPE BeginScene() override;
  HRESULT STDMETHODCALLTYPE EndScene() override;
  HRESULT STDMETHODCALLTYPE SetRenderTarget(IDirectDrawSurface7 *surface, DWORD flags) override;
  HRESULT STDMETHODCALLTYPE GetRenderTarget(IDirectDrawSurface7 **surface) override;
  HRESULT STDMETHODCALLTYPE Clear(DWORD count, D3DRECT *rects, DWORD flags, D3DCOLOR color,
                                  D3DVALUE z, DWORD stencil) override;
  HRESULT STDMETHODCALLTYPE SetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX *matrix) override;
  HRESULT STDMETHODCALLTYPE SetViewport(D3DVIEWPORT7 *viewport) override;
  HRESULT STDMETHODCALLTYPE SetMaterial(D3DMATERIAL7 *material) override;
  HRESULT STDMETHODCALLTYPE SetLight(DWORD index, D3DLIGHT7 *light) override;
  HRESULT STDMETHODCALLTYPE SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override;
  HRESULT STDMETHODCALLTYPE DrawPrimitive(D3DPRIMITIVETYPE type, DWORD fvf, void *vertices,
                                          DWORD count, DWORD flags) override;
  HRESULT STDMETHODCALLTYPE LightEnable(DWORD index, WINBOOL enable) override;
  void LastReleased() override;

  struct Draw {
    D3DPRIMITIVETYPE type;
    DWORD fvf;
    const void *source;
    DWORD count;
    DWORD flags;
    size_t firstVertex;  // in vertices
  };
  struct Transform {
    D3DTRANSFORMSTATETYPE state;
    D3DMATRIX matrix;
  };

  FakeDeviceSpec spec;
  GUID guid = {};
  FakeSurface *renderTarget = nullptr;  // holds a reference
  std::vector<std::string> calls;       // method names in call order
  std::vector<Draw> draws;
  std::vector<D3DVERTEX> vertices;  // of every draw, copied at the call
  std::vector<Transform> transforms;
  std::vector<std::pair<D3DRENDERSTATETYPE, DWORD>> renderStates;
  std::vector<D3DMATERIAL7> materials;
  std::vector<std::pair<DWORD, D3DLIGHT7>> lights;
  std::vector<std::pair<DWORD, BOOL>> lightsEnabled;
  D3DVIEWPORT7 viewport = {};
  DWORD clearFlags = 0;
  D3DCOLOR clearColor = 0;
  float clearDepth = 0;
  DWORD clearStencil = 0xFFFFFFFF;
  DWORD clearCount = 0xFFFFFFFF;
  bool clearRectsNull = false;
  bool sceneOpen = false;
};

// Holds a reference on the DirectDraw object it was queried from.
class FakeDirect3D final : public Counted<Direct3D7Stub> {
 public:
  HRESULT STDMETHODCALLTYPE EnumDevices(LPD3DENUMDEVICESCALLBACK7 callback, void *context) override;
  HRESULT STDMETHODCALLTYPE CreateDevice(REFCLSID guid, IDirectDrawSurface7 *surface,
                                         IDirect3DDevice7 **device) override;
  HRESULT STDMETHODCALLTYPE EnumZBufferFormats(REFCLSID guid,
                                               LPD3DENUMPIXELFORMATSCALLBACK callback,
                                               void *context) override;
  void LastReleased() override;
  class FakeDirectDraw *owner = nullptr;
  int depthEnumerations = 0;
};

class FakeDirectDraw final : public Counted<DirectDraw7Stub> {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void **object) override;
  HRESULT STDMETHODCALLTYPE GetCaps(LPDDCAPS driverCaps, LPDDCAPS emulationCaps) override;
  HRESULT STDMETHODCALLTYPE EnumDisplayModes(DWORD flags, LPDDSURFACEDESC2 templateDesc,
                                             LPVOID context,
                                             LPDDENUMMODESCALLBACK2 callback) override;
  HRESULT STDMETHODCALLTYPE SetCooperativeLevel(HWND window, DWORD flags) override;
  HRESULT STDMETHODCALLTYPE GetDisplayMode(LPDDSURFACEDESC2 desc) override;
  HRESULT STDMETHODCALLTYPE SetDisplayMode(DWORD width, DWORD height, DWORD bits, DWORD refresh,
                                           DWORD flags) override;
  HRESULT STDMETHODCALLTYPE CreateSurface(LPDDSURFACEDESC2 desc, LPDIRECTDRAWSURFACE7 *surface,
                                          IUnknown *outer) override;
  HRESULT STDMETHODCALLTYPE CreateClipper(DWORD flags, LPDIRECTDRAWCLIPPER *clipper,
                                          IUnknown *outer) override;
  HRESULT STDMETHODCALLTYPE RestoreAllSurfaces() override;

  const FakeDriverSpec *driver = nullptr;
  std::vector<std::pair<HWND, DWORD>> cooperativeLevels;
  DWORD displayModeSize = 0;
  DWORD capsSizes[2] = {};
  struct ModeSet {
    DWORD width, height, bits, refresh, flags;
  };
  std::vector<ModeSet> modeSets;
  int restores = 0;
};

// Faults a test can inject, each returned by the named call.
struct FakeFaults {
  HRESULT cooperativeLevel = 0;
  HRESULT setDisplayMode = 0;  // besides the refusal of a 0 × 0 mode
  HRESULT primary = 0;
  HRESULT backBuffer = 0;
  HRESULT depthBuffer = 0;
  HRESULT clipper = 0;
  HRESULT createDevice = 0;
  std::vector<GUID> brokenDevices;  // CreateDevice fails for these
  HRESULT viewport = 0;
  HRESULT attachDepth = 0;
  HRESULT renderTarget = 0;
  HRESULT deviceCaps = 0;
  HRESULT beginScene = 0;
  HRESULT attachedBack = 0;  // GetAttachedSurface of the back buffer
  HRESULT attachedLeft = 0;  // GetAttachedSurface of the left-eye back buffer
  bool noDirect3DOnOpen = false;  // QueryInterface fails once the table is listed
  bool createFailsOnOpen = false;
  std::vector<HRESULT> presents;  // results of the next blits or flips, in order
};

// Everything the fake platform knows and everything it made.
struct FakeMachine {
  std::vector<FakeDriverSpec> drivers;
  DWORD displayBits = 32;
  DWORD backBufferBits = 32;
  std::vector<DWORD> depthFormats = {16, 24, 32};  // in the order EnumZBufferFormats reports
  FakeFaults faults;
  bool listingDone = false;  // set by the tests once the table is filled
  // Releases, cooperative levels, blits, flips and locks of every object, in order.
  std::vector<std::string> log;
  int releaseDepth = 0;

  DWORD enumerateFlags = 0;
  std::vector<std::unique_ptr<FakeDirectDraw>> directDraws;
  std::vector<std::unique_ptr<FakeDirect3D>> direct3Ds;
  std::vector<std::unique_ptr<FakeSurface>> surfaces;
  std::vector<std::unique_ptr<FakeClipper>> clippers;
  std::vector<std::unique_ptr<FakeDevice>> devices;

  FakeSurface *Find(SurfaceKind kind) const;  // the last one made of that kind
  FakeDevice *LastDevice() const { return devices.empty() ? nullptr : devices.back().get(); }
  // Names of live objects and over-releases; empty when every reference was given back.
  std::string Leaks() const;
};

// The machine the fake entry points serve; null outside a test.
extern FakeMachine *fakeMachine;

// Points directXEntryPoints at the fakes for its lifetime, with an empty device table; the table
// is emptied again at the end.
class FakePlatform {
 public:
  FakePlatform();
  ~FakePlatform();
  FakeMachine machine;

 private:
  DirectXEntryPoints saved;
};

bool SameGuid(const GUID &a, const GUID &b);
// Frees the modes and empties the device table, as it is when a process starts.
void ResetDeviceTable();
