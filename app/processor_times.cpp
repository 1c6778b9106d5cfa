// The system's processor times (GetSystemTimes), this process's (GetProcessTimes) and, under
// Wine, the host's steal time from its /proc/stat.
#include "run/processor_times.h"

#include <windows.h>

namespace {

uint64_t Ticks(const FILETIME &t) { return (uint64_t(t.dwHighDateTime) << 32) | t.dwLowDateTime; }

template <typename Function>
Function Kernel32Function(const char *name) {
  HMODULE kernel32 = GetModuleHandleW(L"kernel32.dll");
  FARPROC found = kernel32 ? GetProcAddress(kernel32, name) : nullptr;
  return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(found));
}

// Windows XP before its first service pack lacks GetSystemTimes.
using GetSystemTimesFunction = BOOL(WINAPI *)(FILETIME *, FILETIME *, FILETIME *);
// Only Wine's kernel32 names a Unix path in DOS terms (on drive Z: or as \\?\unix\...).
using WineDosNameFunction = WCHAR *(CDECL *)(const char *);

// The host's first /proc/stat line; Wine's own GetSystemTimes leaves its steal time out.
bool ReadHostStat(uint64_t &steal, uint64_t &total) {
  const auto dosName = Kernel32Function<WineDosNameFunction>("wine_get_dos_file_name");
  if (!dosName) return false;
  WCHAR *path = dosName("/proc/stat");
  if (!path) return false;
  const HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
  HeapFree(GetProcessHeap(), 0, path);
  if (file == INVALID_HANDLE_VALUE) return false;
  char text[512];
  DWORD got = 0;
  const BOOL read = ReadFile(file, text, sizeof text - 1, &got, nullptr);
  CloseHandle(file);
  if (!read) return false;
  text[got] = '\0';
  return ParseProcStat(text, steal, total);
}

}  // namespace

ProcessorTimes ReadProcessorTimes() {
  ProcessorTimes t;
  LARGE_INTEGER now, frequency;
  QueryPerformanceCounter(&now);
  QueryPerformanceFrequency(&frequency);
  if (frequency.QuadPart > 0)
    t.wall = uint64_t(double(now.QuadPart) * 1e7 / double(frequency.QuadPart));
  FILETIME idle, kernel, user, created, exited, ownKernel, ownUser;
  const auto systemTimes = Kernel32Function<GetSystemTimesFunction>("GetSystemTimes");
  if (frequency.QuadPart > 0 && systemTimes && systemTimes(&idle, &kernel, &user) &&
      GetProcessTimes(GetCurrentProcess(), &created, &exited, &ownKernel, &ownUser)) {
    t.known = true;
    t.systemIdle = Ticks(idle);
    // The kernel's time includes the idle time.
    const uint64_t all = Ticks(kernel) + Ticks(user);
    t.systemBusy = all > t.systemIdle ? all - t.systemIdle : 0;
    t.processBusy = Ticks(ownKernel) + Ticks(ownUser);
  }
  t.hostKnown = ReadHostStat(t.hostSteal, t.hostTotal);
  return t;
}
