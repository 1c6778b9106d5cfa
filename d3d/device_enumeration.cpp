// Lists the Direct3D devices of every DirectDraw driver with the modes each can render to.
#include "d3d/device_enumeration.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <new>
#include <type_traits>

// Builds a process-wide table of rendering devices and picks one from it. ListDevices has the
// platform call OnDriver for each driver; OnDriver gathers that driver's modes through
// OnDisplayMode into a scratch entry on its stack, sorts them, then has OnDevice copy the usable
// ones into deviceTable. ChooseDevice and GetDeviceTable hand out pointers into that table, not
// copies. Listing appends and never resets the counts, and FreeDeviceModes gives back the mode
// arrays while leaving the entries in place.
DeviceTable deviceTable;

namespace {

constexpr DWORD EnumerateAllDrivers =
    DDENUM_ATTACHEDSECONDARYDEVICES | DDENUM_DETACHEDSECONDARYDEVICES | DDENUM_NONDISPLAYDEVICES;

// Cuts the text to 38 characters, so a 50-character name keeps its first 38 and gets its NUL at
// index 38. A null text is stored as an empty name.
void CopyName(char (&name)[NameLength], const char *text) {
  if (text == nullptr) text = "";
  size_t length = strnlen(text, NameCopyLimit - 1);
  memcpy(name, text, length);
  name[length] = '\0';
}

// The platform calls these back with its own calling convention (stdcall on 32-bit x86).
static_assert(std::is_same_v<decltype(&OnDriver), LPDDENUMCALLBACKEXA>);
static_assert(std::is_same_v<decltype(&OnDisplayMode), LPDDENUMMODESCALLBACK2>);
static_assert(std::is_same_v<decltype(&OnDevice), LPD3DENUMDEVICESCALLBACK7>);

bool SameGuid(const GUID &a, const GUID &b) { return memcmp(&a, &b, sizeof(GUID)) == 0; }

// A mode of this bit count is one the device can render to.
bool RendersTo(DWORD bitCount, DWORD renderDepths) {
  switch (bitCount) {
    case 32:
      return (renderDepths & DDBD_32) != 0;
    case 24:
      return (renderDepths & DDBD_24) != 0;
    case 16:
      return (renderDepths & DDBD_16) != 0;
    // Other depths, such as 8-bit palette modes, count as not renderable and are dropped by
    // OnDevice.
    default:
      return false;
  }
}

}  // namespace

int CompareModes(const DDSURFACEDESC2 &a, const DDSURFACEDESC2 &b) {
  const DWORD left[3] = {a.dwWidth, a.dwHeight, a.ddpfPixelFormat.dwRGBBitCount};
  const DWORD right[3] = {b.dwWidth, b.dwHeight, b.ddpfPixelFormat.dwRGBBitCount};
  // The first difference decides: 640 × 480 × 32 sorts before 800 × 600 × 16 on width alone. The
  // values are compared, not subtracted, because an unsigned difference would wrap.
  for (int i = 0; i < 3; ++i) {
    if (left[i] != right[i]) return left[i] < right[i] ? -1 : 1;
  }
  return 0;
}

// Appends one mode to the scratch entry that OnDriver passed as context. The capacity isn't stored
// anywhere; it follows from the count.
HRESULT WINAPI OnDisplayMode(LPDDSURFACEDESC2 mode, LPVOID scratchEntry) {
  DeviceEntry &scratch = *static_cast<DeviceEntry *>(scratchEntry);
  DWORD count = scratch.modeCount;
  // The capacity is the next power of two: a count that is one has a full array.
  if ((count & (count - 1)) == 0) {
    // Counts 0, 1, 2 and 4 grow the array to 1, 2, 4 and 8; at a count of 3 the array of 4 still
    // has room.
    DDSURFACEDESC2 *grown = new (std::nothrow) DDSURFACEDESC2[count == 0 ? 1 : 2 * count];
    // The old array and its count are still intact here, so the driver goes on with the modes
    // gathered so far.
    if (grown == nullptr) return DDENUMRET_CANCEL;
    if (count != 0) memcpy(grown, scratch.modes, count * sizeof(DDSURFACEDESC2));
    delete[] scratch.modes;
    scratch.modes = grown;
  }
  scratch.modes[count] = *mode;
  scratch.modeCount = count + 1;
  return DDENUMRET_OK;
}

// Fills the table slot at keptCount in place. Only the increment near the end makes it an entry;
// each earlier return leaves the slot to be overwritten by the next device.
HRESULT WINAPI OnDevice(char * /*description*/, char *name, D3DDEVICEDESC7 *deviceDesc,
                        void *scratchEntry) {
  const DeviceEntry &scratch = *static_cast<const DeviceEntry *>(scratchEntry);
  // Counted before any test, so that ListDevices can tell "no device at all" from "none kept".
  ++deviceTable.reportedCount;
  if (deviceTable.keptCount >= MaxDevices) return D3DENUMRET_OK;

  DeviceEntry &candidate = deviceTable.entries[deviceTable.keptCount];
  // Clears what a rejected device may have left in this slot, and makes modes null for the test
  // further down.
  memset(&candidate, 0, sizeof candidate);
  candidate.hardware = deviceDesc->dwDevCaps & D3DDEVCAPS_HWRASTERIZATION;
  candidate.deviceDesc = *deviceDesc;
  candidate.desktopCompatible = scratch.desktopCompatible;
  candidate.driverCaps = scratch.driverCaps;
  candidate.emulationCaps = scratch.emulationCaps;
  candidate.deviceGuidStore = deviceDesc->deviceGUID;
  // The GUID pointers aim into the entry itself, since the scratch entry and the platform's data
  // don't outlive the enumeration. A plain copy of an entry would still point into the original.
  candidate.deviceGuid = &candidate.deviceGuidStore;
  if (scratch.driverGuid != nullptr) {
    candidate.driverGuidStore = scratch.driverGuidStore;
    candidate.driverGuid = &candidate.driverGuidStore;
    CopyName(candidate.name, scratch.name);
  } else {
    CopyName(candidate.name, name);
  }

  // Software devices of any driver but the primary display driver are never kept.
  if (candidate.driverGuid != nullptr && candidate.hardware == 0) return D3DENUMRET_OK;
  // Asked before the modes are allocated, so a rejected device has nothing to free.
  if (deviceTable.filter != nullptr &&
      deviceTable.filter(candidate.driverCaps, candidate.deviceDesc, deviceTable.filterContext) <
          0) {
    return D3DENUMRET_OK;
  }

  if (scratch.modeCount != 0) {
    candidate.modes = new (std::nothrow) DDSURFACEDESC2[scratch.modeCount];
  }
  // Covers both a driver without modes and a failed allocation.
  if (candidate.modes == nullptr) return D3DENUMRET_OK;
  for (DWORD i = 0; i < scratch.modeCount; ++i) {
    const DDSURFACEDESC2 &mode = scratch.modes[i];
    if (!RendersTo(mode.ddpfPixelFormat.dwRGBBitCount, deviceDesc->dwDeviceRenderBitDepth)) {
      continue;
    }
    // Modes are taken in scratch order, so the kept ones stay sorted. The array has room for all
    // the driver's modes, though fewer may be kept.
    candidate.modes[candidate.modeCount++] = mode;
    if (mode.ddsCaps.dwCaps2 & DDSCAPS2_STEREOSURFACELEFT) candidate.stereoCapable = TRUE;
  }
  // Freed here because the next device clears this slot and would lose the pointer.
  if (candidate.modeCount == 0) {
    delete[] candidate.modes;
    candidate.modes = nullptr;
    return D3DENUMRET_OK;
  }

  // There is no break, so the last match wins. Without a match the mode stays all zero and the
  // index 0.
  for (DWORD i = 0; i < candidate.modeCount; ++i) {
    const DDSURFACEDESC2 &mode = candidate.modes[i];
    if (mode.dwWidth == 640 && mode.dwHeight == 480 && mode.ddpfPixelFormat.dwRGBBitCount == 16) {
      candidate.fullScreenMode = mode;
      candidate.fullScreenModeIndex = i;
    }
  }
  candidate.windowed = candidate.desktopCompatible;
  ++deviceTable.keptCount;
  return D3DENUMRET_OK;
}

// Returns TRUE even when a driver can't be opened, so that one failing driver doesn't end the
// enumeration of the others.
BOOL WINAPI OnDriver(GUID *driverGuid, LPSTR description, LPSTR /*name*/, LPVOID /*context*/,
                     HMONITOR /*monitor*/) {
  IDirectDraw7 *directDraw = nullptr;
  if (FAILED(directXEntryPoints.createDirectDraw(driverGuid, reinterpret_cast<void **>(&directDraw),
                                                 IID_IDirectDraw7, nullptr))) {
    return TRUE;
  }
  IDirect3D7 *direct3D = nullptr;
  if (FAILED(directDraw->QueryInterface(IID_IDirect3D7, reinterpret_cast<void **>(&direct3D)))) {
    directDraw->Release();
    return TRUE;
  }

  DeviceEntry scratch;
  memset(&scratch, 0, sizeof scratch);
  CopyName(scratch.name, description);
  // GetCaps needs the size of each record filled in beforehand.
  scratch.driverCaps.dwSize = sizeof(DDCAPS);
  scratch.emulationCaps.dwSize = sizeof(DDCAPS);
  directDraw->GetCaps(&scratch.driverCaps, &scratch.emulationCaps);
  if (driverGuid != nullptr) {
    scratch.driverGuidStore = *driverGuid;
    scratch.driverGuid = &scratch.driverGuidStore;
  }
  scratch.desktopCompatible = (scratch.driverCaps.dwCaps2 & DDCAPS2_CANRENDERWINDOWED) != 0 &&
                              scratch.driverGuid == nullptr;

  // The modes must be gathered and sorted before the devices are enumerated, because OnDevice
  // reads them from scratch.
  directDraw->EnumDisplayModes(0, nullptr, &scratch, OnDisplayMode);
  std::sort(
      scratch.modes, scratch.modes + scratch.modeCount,
      [](const DDSURFACEDESC2 &a, const DDSURFACEDESC2 &b) { return CompareModes(a, b) < 0; });
  direct3D->EnumDevices(OnDevice, &scratch);

  // Each kept entry owns its own copy of the modes by now.
  delete[] scratch.modes;
  scratch.modes = nullptr;
  direct3D->Release();
  directDraw->Release();
  return TRUE;
}

DisplayResult ListDevices(DeviceFilter filter, void *context) {
  deviceTable.filter = filter;
  deviceTable.filterContext = context;
  // The call's own result isn't used; the counts decide. Three devices reported and all rejected
  // give EnumNoneKept.
  directXEntryPoints.enumerateDrivers(OnDriver, nullptr, EnumerateAllDrivers);
  if (deviceTable.reportedCount == 0) return EnumNoDevices;
  if (deviceTable.keptCount == 0) return EnumNoneKept;
  return 0;
}

// One pass remembers the last device of each class, then the classes are tried in order of
// preference. On failure *out is left untouched.
DisplayResult ChooseDevice(DeviceEntry **out, DWORD options) {
  if (out == nullptr) return E_INVALIDARG;
  DeviceEntry *transformAndLightingHardware = nullptr;
  DeviceEntry *otherHardware = nullptr;
  DeviceEntry *reference = nullptr;
  DeviceEntry *otherSoftware = nullptr;
  for (DWORD i = 0; i < deviceTable.keptCount; ++i) {
    DeviceEntry &entry = deviceTable.entries[i];
    if (!entry.desktopCompatible) continue;
    if (entry.hardware) {
      if (SameGuid(entry.deviceGuidStore, IID_IDirect3DTnLHalDevice)) {
        transformAndLightingHardware = &entry;
      } else {
        otherHardware = &entry;
      }
    } else if (SameGuid(entry.deviceGuidStore, IID_IDirect3DRefDevice)) {
      reference = &entry;
    } else {
      otherSoftware = &entry;
    }
  }
  // Hardware classes fill the first two places, so SoftwareOnly starts at index 2. The reference
  // device comes last in either case.
  DeviceEntry *const preferred[] = {transformAndLightingHardware, otherHardware, otherSoftware,
                                    reference};
  for (DeviceEntry *const *p = (options & SoftwareOnly) ? preferred + 2 : preferred;
       p != std::end(preferred); ++p) {
    if (*p != nullptr) {
      *out = *p;
      (*out)->windowed = TRUE;
      return 0;
    }
  }
  return EnumNoneSuitable;
}

void GetDeviceTable(DeviceEntry **entries, DWORD *count) {
  if (entries != nullptr) *entries = deviceTable.entries;
  if (count != nullptr) *count = deviceTable.keptCount;
}

// A repeated call is harmless, because the pointers are null and the mode counts 0 after the
// first.
DWORD FreeDeviceModes() {
  for (DWORD i = 0; i < deviceTable.keptCount; ++i) {
    delete[] deviceTable.entries[i].modes;
    deviceTable.entries[i].modes = nullptr;
    // The entry stays in the table for its readers, who must find no modes to walk.
    deviceTable.entries[i].modeCount = 0;
  }
  return deviceTable.keptCount;
}
