// The process-wide table of Direct3D devices of every DirectDraw driver, and the choice of one.
#pragma once

#include "d3d/directx_services.h"

constexpr DisplayResult EnumNoDevices = static_cast<HRESULT>(0x81000002);
constexpr DisplayResult EnumNoneKept = static_cast<HRESULT>(0x81000003);
constexpr DisplayResult EnumNoneSuitable = static_cast<HRESULT>(0x81000004);

constexpr int MaxDevices = 20;
// Room for a NUL-terminated name; copies stop at NameCopyLimit characters with the NUL, so a
// stored name has at most 38 characters.
constexpr int NameLength = 40;
constexpr int NameCopyLimit = 39;

// ChooseDevice option: consider software devices only.
constexpr DWORD SoftwareOnly = 1;

// Record sizes come from the platform's types. DDCAPS has no pointer in it and is 380 bytes in
// any build; DDSURFACEDESC2 holds one (lpSurface) and is 124 bytes in a 32-bit build, 136 in a
// 64-bit one.
static_assert(sizeof(DDCAPS) == 380, "DirectX 7 capability record");
static_assert(sizeof(DDSURFACEDESC2) == (sizeof(void *) == 8 ? 136 : 124),
              "DirectX 7 surface description");
// The depth-format match copies a whole 32-byte pixel format; devices are told apart by their
// 16 GUID bytes.
static_assert(sizeof(DDPIXELFORMAT) == 32, "DirectX 7 pixel format");
static_assert(sizeof(GUID) == 16, "GUID");

struct DeviceEntry {
  char name[NameLength];
  GUID *deviceGuid;  // &deviceGuidStore
  D3DDEVICEDESC7 deviceDesc;
  DWORD hardware;    // dwDevCaps & D3DDEVCAPS_HWRASTERIZATION
  GUID *driverGuid;  // &driverGuidStore, or null for the primary display driver
  DDCAPS driverCaps;
  DDCAPS emulationCaps;
  DDSURFACEDESC2 fullScreenMode;  // the last kept 640 × 480 × 16 mode, or all zero
  BOOL windowed;
  GUID deviceGuidStore;
  GUID driverGuidStore;
  DDSURFACEDESC2 *modes;  // owned, sorted by CompareModes
  DWORD modeCount;
  DWORD fullScreenModeIndex;
  BOOL desktopCompatible;  // primary display driver that can render in a window
  BOOL stereoCapable;
};

// A negative result leaves the device out of the table.
using DeviceFilter = HRESULT (*)(const DDCAPS &driverCaps, const D3DDEVICEDESC7 &deviceDesc,
                                 void *context);

struct DeviceTable {
  DeviceEntry entries[MaxDevices];
  DWORD keptCount;
  DWORD reportedCount;  // every device reported, kept or not
  DeviceFilter filter;
  void *filterContext;
};

// Lives for the whole process; nothing but FreeDeviceModes shrinks it.
extern DeviceTable deviceTable;

// Appends the devices of every driver to the table: 0, EnumNoDevices or EnumNoneKept.
DisplayResult ListDevices(DeviceFilter filter, void *context);
// The preferred device of the primary display driver: 0, E_INVALIDARG or EnumNoneSuitable.
DisplayResult ChooseDevice(DeviceEntry **out, DWORD options);
// Either argument may be null.
void GetDeviceTable(DeviceEntry **entries, DWORD *count);
// Deletes every kept entry's modes (its modeCount becomes 0); returns keptCount.
DWORD FreeDeviceModes();
// Width, then height, then bit count, each unsigned ascending: -1, 0 or 1.
int CompareModes(const DDSURFACEDESC2 &a, const DDSURFACEDESC2 &b);

// The callbacks ListDevices hands to the platform.
BOOL WINAPI OnDriver(GUID *driverGuid, LPSTR description, LPSTR name, LPVOID context,
                     HMONITOR monitor);
HRESULT WINAPI OnDisplayMode(LPDDSURFACEDESC2 mode, LPVOID scratchEntry);
HRESULT WINAPI OnDevice(char *description, char *name, D3DDEVICEDESC7 *deviceDesc,
                        void *scratchEntry);
