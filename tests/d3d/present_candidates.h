// Calls a by-hand program may add after a windowed present, to see which of them makes Wine's
// Direct3D finish the blit before the present returns, and at what cost: "nothing" is the bare
// blit, "product" what PresentFrame does where it runs, the others the bare blit and one call.
#pragma once

#include <cstring>

#include "d3d/display_framework.h"

enum class AfterPresent { Nothing, Product, LockFront, DcFront, LockBack, BltStatus };

struct AfterPresentName {
  const char *name;
  AfterPresent what;
};
constexpr AfterPresentName AfterPresentNames[] = {{"nothing", AfterPresent::Nothing},
                                                  {"product", AfterPresent::Product},
                                                  {"lock-front", AfterPresent::LockFront},
                                                  {"dc-front", AfterPresent::DcFront},
                                                  {"lock-back", AfterPresent::LockBack},
                                                  {"blt-status", AfterPresent::BltStatus}};

// The candidate named name; false when there is none of that name.
inline bool ParseAfterPresent(const char *name, AfterPresent *what) {
  for (const AfterPresentName &entry : AfterPresentNames) {
    if (strcmp(entry.name, name) == 0) {
      *what = entry.what;
      return true;
    }
  }
  return false;
}

// A read of one pixel at the top left of the surface's part that was blitted.
inline void LockOnePixel(IDirectDrawSurface7 *surface, const RECT *at) {
  RECT pixel = {0, 0, 1, 1};
  if (at != nullptr) pixel = {at->left, at->top, at->left + 1, at->top + 1};
  DDSURFACEDESC2 desc = {};
  desc.dwSize = sizeof desc;
  if (SUCCEEDED(surface->Lock(&pixel, &desc, DDLOCK_WAIT | DDLOCK_READONLY, nullptr))) {
    surface->Unlock(&pixel);
  }
}

// Before the frames of a candidate: whether PresentFrame itself waits for its blit.
inline void UseAfterPresent(AfterPresent what) {
  static const bool detected = presentWaitsForBlit;
  presentWaitsForBlit = what == AfterPresent::Product && detected;
}

inline void DoAfterPresent(DisplayFramework &display, AfterPresent what) {
  switch (what) {
    case AfterPresent::Nothing:
    case AfterPresent::Product:
      break;
    case AfterPresent::LockFront:
      LockOnePixel(display.frontBuffer, &display.screenRect);
      break;
    case AfterPresent::DcFront: {
      HDC dc = nullptr;
      if (SUCCEEDED(display.frontBuffer->GetDC(&dc))) display.frontBuffer->ReleaseDC(dc);
      break;
    }
    case AfterPresent::LockBack:
      LockOnePixel(display.backBuffer, nullptr);
      break;
    case AfterPresent::BltStatus:
      while (display.frontBuffer->GetBltStatus(DDGBS_ISBLTDONE) == DDERR_WASSTILLDRAWING) {
      }
      break;
  }
}
