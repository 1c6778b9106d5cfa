// GetTickCount64 for the 32-bit program, which must start on Windows XP: that kernel32 lacks it.
//
// The static thread library (winpthreads) imports it for its timed waits, which this program never
// makes. Defining the import slot here keeps the linker from binding the real import, so the
// program's import table names only functions Windows XP has.
#include <windows.h>

namespace {

ULONGLONG WINAPI TickCount64() {
  // GetTickCount wraps every 49.7 days; count the wraps so the value keeps growing.
  static DWORD last = 0, wraps = 0;
  const DWORD now = GetTickCount();
  if (now < last) ++wraps;
  last = now;
  return (ULONGLONG(wraps) << 32) | now;
}

}  // namespace

extern "C" ULONGLONG(WINAPI *const tickCount64Import)(void) __asm__("__imp__GetTickCount64@0");
extern "C" ULONGLONG(WINAPI *const tickCount64Import)(void) = TickCount64;
