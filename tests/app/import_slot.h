// SetImport: points one of mingw's __imp_ import slots at a stand-in, or back at the real function.
#pragma once

#include <windows.h>

// KELVANE_IMPORT_SLOT(Function, argumentBytes) declares the slot __imp_Function; 32-bit x86 names
// the slot of a stdcall function with its decoration (__imp__Function@bytes), and that of a
// C run-time function (KELVANE_CRT_IMPORT_SLOT) with the C underscore (__imp__Function).
#if defined(__i386__)
#define KELVANE_IMPORT_SLOT(name, bytes) \
  extern decltype(&::name) __imp_##name __asm__("__imp__" #name "@" #bytes)
#define KELVANE_CRT_IMPORT_SLOT(name) extern decltype(&::name) __imp_##name __asm__("__imp__" #name)
#else
#define KELVANE_IMPORT_SLOT(name, bytes) extern decltype(&::name) __imp_##name
#define KELVANE_CRT_IMPORT_SLOT(name) extern decltype(&::name) __imp_##name
#endif

// The slots sit in the read-only import table once the loader has bound them.
template <typename Function>
void SetImport(Function *slot, Function value) {
  DWORD protection;
  VirtualProtect(slot, sizeof *slot, PAGE_READWRITE, &protection);
  *slot = value;
  VirtualProtect(slot, sizeof *slot, protection, &protection);
}
