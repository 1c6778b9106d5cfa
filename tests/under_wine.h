// Whether a test program runs under Wine, whose answers to some queries prove nothing.
#pragma once

#include <windows.h>

#include <cstdio>

inline bool RunningUnderWine() {
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

// The process's GDI objects now; under Wine, which always answers 0, says so in the test's output
// and returns nothing to compare.
inline bool CountGdiObjects(DWORD *count, const char *what) {
  if (RunningUnderWine()) {
    std::printf("NOT CHECKED under Wine (GetGuiResources answers 0): %s\n", what);
    return false;
  }
  *count = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS);
  return true;
}
