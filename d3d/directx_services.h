// The two exported DirectDraw entry points, reached through a table the tests can redirect.
#pragma once

#include <d3d.h>
#include <ddraw.h>
#include <windows.h>

// Result codes of the Direct3D presentation: 0 for success, negative for failure; platform codes
// pass through unchanged.
using DisplayResult = HRESULT;

struct DirectXEntryPoints {
  HRESULT(WINAPI *enumerateDrivers)(LPDDENUMCALLBACKEXA callback, LPVOID context, DWORD flags);
  HRESULT(WINAPI *createDirectDraw)
  (GUID *driverGuid, LPVOID *directDraw, REFIID iid, IUnknown *outer);
};

// DirectDrawEnumerateExA and DirectDrawCreateEx of ddraw.dll unless a test replaced them.
extern DirectXEntryPoints directXEntryPoints;
