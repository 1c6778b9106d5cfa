// Do-nothing implementations of every method of the DirectX 7 interfaces the doubles stand in for.
#pragma once

#include <ddraw.h>
#include <d3d.h>

// Each method answers E_NOTIMPL (reference counting 0) until a double overrides it.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"

class DirectDraw7Stub : public IDirectDraw7 {
 public:
  // Fails without writing *ppvObject, so a caller that skips the result check goes on with
  // whatever its pointer held before. DirectX 7 code obtains IDirect3D7 by querying the DirectDraw
  // object, so a double that has to lead on to Direct3D must override this method.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppvObject) override { return E_NOTIMPL; }
  // No count is kept: AddRef and Release change nothing and free nothing. After one AddRef and two
  // Releases the object is exactly as it was, and its lifetime stays with whoever created it. A
  // double used to check for leaked references has to do its own counting.
  ULONG STDMETHODCALLTYPE AddRef() override { return 0; }
  ULONG STDMETHODCALLTYPE Release() override { return 0; }
  HRESULT STDMETHODCALLTYPE Compact() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE CreateClipper(DWORD dwFlags, LPDIRECTDRAWCLIPPER *lplpDDClipper, IUnknown *pUnkOuter) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE CreatePalette(DWORD dwFlags, LPPALETTEENTRY lpColorTable, LPDIRECTDRAWPALETTE *lplpDDPalette, IUnknown *pUnkOuter) override { return E_NOTIMPL; }
  // Reports failure and leaves *lplpDDSurface unwritten, as the other Create methods here do with
  // their out pointers. A double that lets set-up code get past this point has to store a surface
  // and return DD_OK.
  HRESULT STDMETHODCALLTYPE CreateSurface(LPDDSURFACEDESC2 lpDDSurfaceDesc, LPDIRECTDRAWSURFACE7 *lplpDDSurface, IUnknown *pUnkOuter) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE DuplicateSurface(LPDIRECTDRAWSURFACE7 lpDDSurface, LPDIRECTDRAWSURFACE7 *lplpDupDDSurface) override { return E_NOTIMPL; }
  // The callback is not called even once, so a caller that gathers modes into a list ends with an
  // empty list as well as a failure code. EnumSurfaces behaves the same way.
  HRESULT STDMETHODCALLTYPE EnumDisplayModes(DWORD dwFlags, LPDDSURFACEDESC2 lpDDSurfaceDesc, LPVOID lpContext, LPDDENUMMODESCALLBACK2 lpEnumModesCallback) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE EnumSurfaces(DWORD dwFlags, LPDDSURFACEDESC2 lpDDSD, LPVOID lpContext, LPDDENUMSURFACESCALLBACK7 lpEnumSurfacesCallback) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE FlipToGDISurface() override { return E_NOTIMPL; }
  // Neither caps structure is filled in. A caller that cleared them beforehand finds no capability
  // bits set; one that did not reads its own leftover values.
  HRESULT STDMETHODCALLTYPE GetCaps(LPDDCAPS lpDDDriverCaps, LPDDCAPS lpDDHELCaps) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetDisplayMode(LPDDSURFACEDESC2 lpDDSurfaceDesc) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetFourCCCodes(LPDWORD lpNumCodes, LPDWORD lpCodes) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetGDISurface(LPDIRECTDRAWSURFACE7 *lplpGDIDDSurface) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetMonitorFrequency(LPDWORD lpdwFrequency) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetScanLine(LPDWORD lpdwScanLine) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetVerticalBlankStatus(WINBOOL *lpbIsInVB) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Initialize(GUID *lpGUID) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE RestoreDisplayMode() override { return E_NOTIMPL; }
  // Takes no hold of the window and changes no display state, so code under test can run up to
  // this call without affecting the desktop. SetDisplayMode and RestoreDisplayMode are equally
  // inert.
  HRESULT STDMETHODCALLTYPE SetCooperativeLevel(HWND hWnd, DWORD dwFlags) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetDisplayMode(DWORD dwWidth, DWORD dwHeight, DWORD dwBPP, DWORD dwRefreshRate, DWORD dwFlags) override { return E_NOTIMPL; }
  // Returns at once instead of blocking until the blank, so a loop paced by this call runs at full
  // speed against the stub.
  HRESULT STDMETHODCALLTYPE WaitForVerticalBlank(DWORD dwFlags, HANDLE hEvent) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetAvailableVidMem(LPDDSCAPS2 lpDDCaps, LPDWORD lpdwTotal, LPDWORD lpdwFree) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetSurfaceFromDC(HDC hdc, LPDIRECTDRAWSURFACE7 *pSurf) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE RestoreAllSurfaces() override { return E_NOTIMPL; }
  // E_NOTIMPL is a failure code but none of DirectDraw's own: a test with FAILED() sees trouble,
  // while a comparison with a particular code such as DDERR_NOEXCLUSIVEMODE does not match.
  HRESULT STDMETHODCALLTYPE TestCooperativeLevel() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetDeviceIdentifier(LPDDDEVICEIDENTIFIER2 pDDDI, DWORD dwFlags) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE StartModeTest(LPSIZE pModes, DWORD dwNumModes, DWORD dwFlags) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE EvaluateMode(DWORD dwFlags, DWORD *pTimeout) override { return E_NOTIMPL; }

 protected:
  // COM interfaces declare no virtual destructor, so deleting through a base pointer would skip
  // the double's own clean-up. Being protected, this one turns a delete through a DirectDraw7Stub
  // pointer into a compile error and also stops a bare stub from being declared as a variable. A
  // derived double still destroys normally.
  ~DirectDraw7Stub() = default;
};

// Overrides the whole interface, since a single method left pure would make every double derived
// from it abstract. The vtable order comes from the interface declaration in ddraw.h, so the order
// of the methods here has no effect on callers. The override keyword makes the compiler reject a
// signature that drifts from the header.
class DirectDrawSurface7Stub : public IDirectDrawSurface7 {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppvObject) override { return E_NOTIMPL; }
  ULONG STDMETHODCALLTYPE AddRef() override { return 0; }
  ULONG STDMETHODCALLTYPE Release() override { return 0; }
  HRESULT STDMETHODCALLTYPE AddAttachedSurface(LPDIRECTDRAWSURFACE7 lpDDSAttachedSurface) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE AddOverlayDirtyRect(LPRECT lpRect) override { return E_NOTIMPL; }
  // Copies and fills nothing, whatever the flags ask for. A colour fill passed through lpDDBltFx
  // is dropped as well, so a double that checks clearing has to record the flags and the effects
  // structure itself.
  HRESULT STDMETHODCALLTYPE Blt(LPRECT lpDestRect, LPDIRECTDRAWSURFACE7 lpDDSrcSurface, LPRECT lpSrcRect, DWORD dwFlags, LPDDBLTFX lpDDBltFx) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE BltBatch(LPDDBLTBATCH lpDDBltBatch, DWORD dwCount, DWORD dwFlags) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE BltFast(DWORD dwX, DWORD dwY, LPDIRECTDRAWSURFACE7 lpDDSrcSurface, LPRECT lpSrcRect, DWORD dwTrans) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE DeleteAttachedSurface(DWORD dwFlags, LPDIRECTDRAWSURFACE7 lpDDSAttachedSurface) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE EnumAttachedSurfaces(LPVOID lpContext, LPDDENUMSURFACESCALLBACK7 lpEnumSurfacesCallback) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE EnumOverlayZOrders(DWORD dwFlags, LPVOID lpContext, LPDDENUMSURFACESCALLBACK7 lpfnCallback) override { return E_NOTIMPL; }
  // Swaps no buffers, and the failure is not DDERR_SURFACELOST, so a caller that restores its
  // surfaces only on that code will not enter its recovery path here.
  HRESULT STDMETHODCALLTYPE Flip(LPDIRECTDRAWSURFACE7 lpDDSurfaceTargetOverride, DWORD dwFlags) override { return E_NOTIMPL; }
  // Hands back no surface: *lplpDDAttachedSurface keeps its old value. A double for a flipping
  // chain has to override this before a caller can reach its back buffer.
  HRESULT STDMETHODCALLTYPE GetAttachedSurface(LPDDSCAPS2 lpDDSCaps, LPDIRECTDRAWSURFACE7 *lplpDDAttachedSurface) override { return E_NOTIMPL; }
  // The answer differs from both DD_OK and DDERR_WASSTILLDRAWING. A loop that waits while the blit
  // is still drawing leaves after one call, whereas a loop that waits for DD_OK would spin for
  // ever unless a double overrides this. The same goes for GetFlipStatus.
  HRESULT STDMETHODCALLTYPE GetBltStatus(DWORD dwFlags) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetCaps(LPDDSCAPS2 lpDDSCaps) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetClipper(LPDIRECTDRAWCLIPPER *lplpDDClipper) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetColorKey(DWORD dwFlags, LPDDCOLORKEY lpDDColorKey) override { return E_NOTIMPL; }
  // No device context is produced and *lphDC is not written, so after this failure there is
  // nothing to draw on and nothing to give back through ReleaseDC.
  HRESULT STDMETHODCALLTYPE GetDC(HDC *lphDC) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetFlipStatus(DWORD dwFlags) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetOverlayPosition(LPLONG lplX, LPLONG lplY) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetPalette(LPDIRECTDRAWPALETTE *lplpDDPalette) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetPixelFormat(LPDDPIXELFORMAT lpDDPixelFormat) override { return E_NOTIMPL; }
  // The description stays as the caller prepared it: if only dwSize was set and the rest zeroed,
  // width, height and pitch all read as 0.
  HRESULT STDMETHODCALLTYPE GetSurfaceDesc(LPDDSURFACEDESC2 lpDDSurfaceDesc) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Initialize(LPDIRECTDRAW lpDD, LPDDSURFACEDESC2 lpDDSurfaceDesc) override { return E_NOTIMPL; }
  // Answers neither DD_OK nor DDERR_SURFACELOST. Code that treats every failure as a loss will go
  // on to call Restore, which fails too, so a double for a healthy surface needs to return DD_OK
  // here.
  HRESULT STDMETHODCALLTYPE IsLost() override { return E_NOTIMPL; }
  // Fails before giving out any memory: lpSurface and lPitch in the description are not set, so
  // pixels may be written only after a double has overridden this and supplied a buffer.
  HRESULT STDMETHODCALLTYPE Lock(LPRECT lpDestRect, LPDDSURFACEDESC2 lpDDSurfaceDesc, DWORD dwFlags, HANDLE hEvent) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE ReleaseDC(HDC hDC) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Restore() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetClipper(LPDIRECTDRAWCLIPPER lpDDClipper) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetColorKey(DWORD dwFlags, LPDDCOLORKEY lpDDColorKey) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetOverlayPosition(LONG lX, LONG lY) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetPalette(LPDIRECTDRAWPALETTE lpDDPalette) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Unlock(LPRECT lpSurfaceData) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE UpdateOverlay(LPRECT lpSrcRect, LPDIRECTDRAWSURFACE7 lpDDDestSurface, LPRECT lpDestRect, DWORD dwFlags, LPDDOVERLAYFX lpDDOverlayFx) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE UpdateOverlayDisplay(DWORD dwFlags) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE UpdateOverlayZOrder(DWORD dwFlags, LPDIRECTDRAWSURFACE7 lpDDSReference) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetDDInterface(LPVOID *lplpDD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE PageLock(DWORD dwFlags) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE PageUnlock(DWORD dwFlags) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetSurfaceDesc(LPDDSURFACEDESC2 lpDDSD, DWORD dwFlags) override { return E_NOTIMPL; }
  // Stores nothing, so a later GetPrivateData with the same tag fails too and leaves both the
  // buffer and its size untouched.
  HRESULT STDMETHODCALLTYPE SetPrivateData(REFGUID tag, LPVOID pData, DWORD cbSize, DWORD dwFlags) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetPrivateData(REFGUID tag, LPVOID pBuffer, LPDWORD pcbBufferSize) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE FreePrivateData(REFGUID tag) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetUniquenessValue(LPDWORD pValue) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE ChangeUniquenessValue() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetPriority(DWORD prio) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetPriority(LPDWORD prio) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetLOD(DWORD lod) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetLOD(LPDWORD lod) override { return E_NOTIMPL; }

 protected:
  ~DirectDrawSurface7Stub() = default;
};

class DirectDrawClipperStub : public IDirectDrawClipper {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppvObject) override { return E_NOTIMPL; }
  ULONG STDMETHODCALLTYPE AddRef() override { return 0; }
  ULONG STDMETHODCALLTYPE Release() override { return 0; }
  HRESULT STDMETHODCALLTYPE GetClipList(LPRECT lpRect, LPRGNDATA lpClipList, LPDWORD lpdwSize) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetHWnd(HWND *lphWnd) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Initialize(LPDIRECTDRAW lpDD, DWORD dwFlags) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE IsClipListChanged(WINBOOL *lpbChanged) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetClipList(LPRGNDATA lpClipList, DWORD dwFlags) override { return E_NOTIMPL; }
  // Does not remember the window; a following GetHWnd fails and leaves its out handle as it was.
  HRESULT STDMETHODCALLTYPE SetHWnd(DWORD dwFlags, HWND hWnd) override { return E_NOTIMPL; }

 protected:
  ~DirectDrawClipperStub() = default;
};

// A caller normally reaches this interface through the DirectDraw object's QueryInterface, so a
// double built on it is seen only if the DirectDraw double hands it out there.
class Direct3D7Stub : public IDirect3D7 {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppvObject) override { return E_NOTIMPL; }
  ULONG STDMETHODCALLTYPE AddRef() override { return 0; }
  ULONG STDMETHODCALLTYPE Release() override { return 0; }
  // Ends without calling cb, so a device search driven by the callback finds no device.
  // EnumZBufferFormats likewise offers no depth format.
  HRESULT STDMETHODCALLTYPE EnumDevices(LPD3DENUMDEVICESCALLBACK7 cb, void *ctx) override { return E_NOTIMPL; }
  // Writes no device, so start-up code that checks the result stops here until a double supplies
  // one, usually built on Direct3DDevice7Stub.
  HRESULT STDMETHODCALLTYPE CreateDevice(REFCLSID rclsid, IDirectDrawSurface7 *surface, struct IDirect3DDevice7 **device) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE CreateVertexBuffer(D3DVERTEXBUFFERDESC *desc, struct IDirect3DVertexBuffer7 **buffer, DWORD flags) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE EnumZBufferFormats(REFCLSID device_iid, LPD3DENUMPIXELFORMATSCALLBACK cb, void *ctx) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE EvictManagedTextures() override { return E_NOTIMPL; }

 protected:
  ~Direct3D7Stub() = default;
};

class Direct3DDevice7Stub : public IDirect3DDevice7 {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppvObject) override { return E_NOTIMPL; }
  ULONG STDMETHODCALLTYPE AddRef() override { return 0; }
  ULONG STDMETHODCALLTYPE Release() override { return 0; }
  HRESULT STDMETHODCALLTYPE GetCaps(D3DDEVICEDESC7 *desc) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE EnumTextureFormats(LPD3DENUMPIXELFORMATSCALLBACK cb, void *ctx) override { return E_NOTIMPL; }
  // A caller that draws only after a successful BeginScene skips its whole frame against the bare
  // stub. A double that records drawing therefore has to override this as well as the draw calls.
  HRESULT STDMETHODCALLTYPE BeginScene() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE EndScene() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetDirect3D(IDirect3D7 **d3d) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetRenderTarget(IDirectDrawSurface7 *surface, DWORD flags) override { return E_NOTIMPL; }
  // The real method adds a reference that the caller must release. Here no surface and no
  // reference are given, so there is nothing to release; GetTexture and GetDirect3D follow the
  // same pattern.
  HRESULT STDMETHODCALLTYPE GetRenderTarget(IDirectDrawSurface7 **surface) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Clear(DWORD count, D3DRECT *rects, DWORD flags, D3DCOLOR color, D3DVALUE z, DWORD stencil) override { return E_NOTIMPL; }
  // The matrix is not kept, so GetTransform cannot read it back. The viewport, material, light,
  // render state and texture setters forget their values in the same way; a double that compares
  // state has to store it.
  HRESULT STDMETHODCALLTYPE SetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX *matrix) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX *matrix) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetViewport(D3DVIEWPORT7 *data) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE MultiplyTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX *matrix) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetViewport(D3DVIEWPORT7 *data) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetMaterial(D3DMATERIAL7 *data) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetMaterial(D3DMATERIAL7 *data) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetLight(DWORD idx, D3DLIGHT7 *data) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetLight(DWORD idx, D3DLIGHT7 *data) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetRenderState(D3DRENDERSTATETYPE dwRenderStateType, DWORD dwRenderState) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetRenderState(D3DRENDERSTATETYPE dwRenderStateType, LPDWORD lpdwRenderState) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE BeginStateBlock() override { return E_NOTIMPL; }
  // No block is recorded and the handle is not written, so the value must not be passed on to
  // ApplyStateBlock or DeleteStateBlock.
  HRESULT STDMETHODCALLTYPE EndStateBlock(LPDWORD lpdwBlockHandle) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE PreLoad(IDirectDrawSurface7 *surface) override { return E_NOTIMPL; }
  // The vertices are not read, so even a null or short array goes unnoticed here. A double that
  // inspects geometry has to copy the data during the call, since the caller may reuse its array
  // afterwards.
  HRESULT STDMETHODCALLTYPE DrawPrimitive(D3DPRIMITIVETYPE primitive_type, DWORD fvf, void *vertices, DWORD vertex_count, DWORD flags) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE DrawIndexedPrimitive(D3DPRIMITIVETYPE primitive_type, DWORD fvf, void *vertices, DWORD vertex_count, WORD *indices, DWORD index_count, DWORD flags) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetClipStatus(D3DCLIPSTATUS *clip_status) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetClipStatus(D3DCLIPSTATUS *clip_status) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE DrawPrimitiveStrided(D3DPRIMITIVETYPE primitive_type, DWORD fvf, D3DDRAWPRIMITIVESTRIDEDDATA *strided_data, DWORD vertex_count, DWORD flags) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE DrawIndexedPrimitiveStrided(D3DPRIMITIVETYPE primitive_type, DWORD fvf, D3DDRAWPRIMITIVESTRIDEDDATA *strided_data, DWORD vertex_count, WORD *indices, DWORD index_count, DWORD flags) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE DrawPrimitiveVB(D3DPRIMITIVETYPE primitive_type, struct IDirect3DVertexBuffer7 *vb, DWORD start_vertex, DWORD vertex_count, DWORD flags) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE DrawIndexedPrimitiveVB(D3DPRIMITIVETYPE primitive_type, struct IDirect3DVertexBuffer7 *vb, DWORD start_vertex, DWORD vertex_count, WORD *indices, DWORD index_count, DWORD flags) override { return E_NOTIMPL; }
  // Leaves the ret array untouched, so a caller must not take its contents as visibility flags
  // after this failure.
  HRESULT STDMETHODCALLTYPE ComputeSphereVisibility(D3DVECTOR *centers, D3DVALUE *radii, DWORD sphere_count, DWORD flags, DWORD *ret) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetTexture(DWORD stage, IDirectDrawSurface7 **surface) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetTexture(DWORD stage, IDirectDrawSurface7 *surface) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetTextureStageState(DWORD dwStage,D3DTEXTURESTAGESTATETYPE d3dTexStageStateType,LPDWORD lpdwState) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetTextureStageState(DWORD dwStage,D3DTEXTURESTAGESTATETYPE d3dTexStageStateType,DWORD dwState) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE ValidateDevice(LPDWORD lpdwPasses) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE ApplyStateBlock(DWORD dwBlockHandle) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE CaptureStateBlock(DWORD dwBlockHandle) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE DeleteStateBlock(DWORD dwBlockHandle) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE CreateStateBlock(D3DSTATEBLOCKTYPE d3dsbType,LPDWORD lpdwBlockHandle) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Load(IDirectDrawSurface7 *dst_surface, POINT *dst_point, IDirectDrawSurface7 *src_surface, RECT *src_rect, DWORD flags) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE LightEnable(DWORD dwLightIndex,WINBOOL bEnable) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetLightEnable(DWORD dwLightIndex,WINBOOL *pbEnable) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetClipPlane(DWORD dwIndex,D3DVALUE *pPlaneEquation) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetClipPlane(DWORD dwIndex,D3DVALUE *pPlaneEquation) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetInfo(DWORD info_id, void *info, DWORD info_size) override { return E_NOTIMPL; }

 protected:
  // Protected and non-virtual for the same reason as in the other stubs: destruction goes through
  // the concrete double, not through this base.
  ~Direct3DDevice7Stub() = default;
};

#pragma GCC diagnostic pop
