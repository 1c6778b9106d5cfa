// SetImport: points one of mingw's __imp_ import slots at a stand-in, or back at the real function.
#pragma once

#include <windows.h>

// The slots sit in the read-only import table once the loader has bound them.
template <typename Function>
void SetImport(Function *slot, Function value) {
  DWORD protection;
  VirtualProtect(slot, sizeof *slot, PAGE_READWRITE, &protection);
  *slot = value;
  VirtualProtect(slot, sizeof *slot, protection, &protection);
}
