// Stand-ins for the imports Windows XP lacks, for the 32-bit program, which must start there.
//
// Static libraries ask for them: winpthreads for GetTickCount64 (for timed waits, which this
// program never makes), libstdc++'s aligned new and delete for msvcrt's _aligned_malloc and
// _aligned_free (which XP's msvcrt.dll does not export). Defining the import slots here keeps the
// linker from binding the real imports, so the program's import table names only functions
// Windows XP has.
#include <windows.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>

namespace {

ULONGLONG WINAPI TickCount64() {
  // GetTickCount wraps every 49.7 days; count the wraps so the value keeps growing.
  static DWORD last = 0, wraps = 0;
  const DWORD now = GetTickCount();
  if (now < last) ++wraps;
  last = now;
  return (ULONGLONG(wraps) << 32) | now;
}

// The block starts at the first aligned address past a pointer-sized slot that keeps what
// malloc gave, for AlignedFree.
void *__cdecl AlignedMalloc(size_t size, size_t alignment) {
  if (alignment == 0 || (alignment & (alignment - 1)) != 0) {
    errno = EINVAL;
    return nullptr;
  }
  if (alignment < sizeof(void *)) alignment = sizeof(void *);
  if (size > SIZE_MAX - alignment - sizeof(void *)) {
    errno = ENOMEM;
    return nullptr;
  }
  void *raw = std::malloc(size + alignment + sizeof(void *));
  if (!raw) return nullptr;
  const uintptr_t start = reinterpret_cast<uintptr_t>(raw) + sizeof(void *);
  void **block = reinterpret_cast<void **>((start + alignment - 1) & ~uintptr_t(alignment - 1));
  block[-1] = raw;
  return block;
}

void __cdecl AlignedFree(void *block) {
  if (block) std::free(static_cast<void **>(block)[-1]);
}

}  // namespace

extern "C" ULONGLONG(WINAPI *const tickCount64Import)(void) __asm__("__imp__GetTickCount64@0");
extern "C" ULONGLONG(WINAPI *const tickCount64Import)(void) = TickCount64;
extern "C" void *(__cdecl *const alignedMallocImport)(size_t, size_t)
    __asm__("__imp___aligned_malloc");
extern "C" void *(__cdecl *const alignedMallocImport)(size_t, size_t) = AlignedMalloc;
extern "C" void(__cdecl *const alignedFreeImport)(void *) __asm__("__imp___aligned_free");
extern "C" void(__cdecl *const alignedFreeImport)(void *) = AlignedFree;
