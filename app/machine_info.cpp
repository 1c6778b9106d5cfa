// Reading the machine's description for the result file; once, after the run.
#include "app/machine_info.h"

#include <GL/gl.h>

#include <string>

#include "run/command_line.h"
#include "app/console_text.h"
#include "d3d/display_framework.h"
#include "sim/cpu_probe.h"

namespace {

// GetProcAddress's answer as the function it is.
template <typename Function>
Function NtdllFunction(const char *name) {
  // ntdll is mapped into every Windows process, so its handle is looked up without loading it. A
  // missing export gives null, which both callers test before they call.
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  FARPROC found = ntdll ? GetProcAddress(ntdll, name) : nullptr;
  return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(found));
}

std::string GlString(GLenum name) {
  const GLubyte *text = glGetString(name);
  // glGetString returns null on an error, such as no current context; the record then gets an
  // empty string.
  return text ? reinterpret_cast<const char *>(text) : "";
}

// GetVersionEx answers what a manifest-less program is allowed to see; ntdll tells the truth.
std::string WindowsVersion() {
  using RtlGetVersionFunction = LONG(WINAPI *)(OSVERSIONINFOW *);
  OSVERSIONINFOW version = {};
  // Must be set before the call: it tells the system which form of the structure it is filling.
  version.dwOSVersionInfoSize = sizeof version;
  auto rtlGetVersion = NtdllFunction<RtlGetVersionFunction>("RtlGetVersion");
  if (!rtlGetVersion || rtlGetVersion(&version) != 0) return std::string();
  return std::to_string(version.dwMajorVersion) + "." + std::to_string(version.dwMinorVersion) +
         "." + std::to_string(version.dwBuildNumber);
}

// Only Wine's ntdll has wine_get_version.
bool WineVersion(std::string &version) {
  using WineGetVersionFunction = const char *(CDECL *)();
  auto wineGetVersion = NtdllFunction<WineGetVersionFunction>("wine_get_version");
  // version is left untouched here. True with an empty version means a Wine that gave no text.
  if (!wineGetVersion) return false;
  const char *text = wineGetVersion();
  version = text ? text : "";
  return true;
}

// Carries the wanted GUID into the enumeration callback and the names back out, through the
// callback's untyped context pointer.
struct DeviceSearch {
  GUID guid;
  bool found;
  std::string name, description;
};

HRESULT CALLBACK OnDeviceNamed(char *description, char *name, D3DDEVICEDESC7 *desc, void *context) {
  auto *search = static_cast<DeviceSearch *>(context);
  if (desc && IsEqualGUID(desc->deviceGUID, search->guid)) {
    search->found = true;
    // Direct3D names its devices in the system's code page.
    search->name = Utf8FromSystemCodePage(name);
    search->description = Utf8FromSystemCodePage(description);
    // Ends the enumeration, so no later device can overwrite the names.
    return D3DENUMRET_CANCEL;
  }
  return D3DENUMRET_OK;
}

}  // namespace

MachineInfo ReadMachineInfo(HWND window, bool openGl, const DisplayFramework *framework) {
  MachineInfo m;
  const CpuIdentity identity = ReadCpuIdentity();
  m.cpuVendor = identity.vendor;
  m.cpuBrand = identity.brand;
  m.cpuFeatureBits = ProbeCpuFeatures();
  m.logicalProcessors = UsableProcessors();
  m.windows = WindowsVersion();
  m.underWine = WineVersion(m.wine);
  if (openGl) {
    m.hasOpenGl = true;
    m.glVendor = GlString(GL_VENDOR);
    m.glRenderer = GlString(GL_RENDERER);
    m.glVersion = GlString(GL_VERSION);
  }
  if (framework && framework->chosenDevice) {
    // The table keeps a shortened name and no description: ask Direct3D again by the GUID.
    const DeviceEntry &device = *framework->chosenDevice;
    // An entry without a GUID pointer is looked up by the GUID in its device description, the
    // field the callback compares with.
    DeviceSearch search = {device.deviceGuid ? *device.deviceGuid : device.deviceDesc.deviceGUID,
                           false, {}, {}};
    // EnumDevices calls back before it returns, so search can live on the stack. If it fails or
    // nothing matches, found stays false, the table's shortened name is used and the description
    // stays empty.
    if (framework->direct3D)
      framework->direct3D->EnumDevices(OnDeviceNamed, &search);
    m.hasDirect3D = true;
    m.d3dName = search.found ? search.name : Utf8FromSystemCodePage(device.name);
    m.d3dDescription = search.description;
  }
  RECT client = {};
  if (window && GetClientRect(window, &client)) {
    m.clientWidth = client.right - client.left;
    m.clientHeight = client.bottom - client.top;
  }
  return m;
}

void ReadRecordedEnvironment(EnvironmentValue (&values)[2]) {
  ReadRecordedEnvironment(values, [](const char *name, std::string &value) {
    const std::string ascii = name;
    const std::wstring wideName(ascii.begin(), ascii.end());
    wchar_t wide[512];
    const DWORD n = GetEnvironmentVariableW(wideName.c_str(), wide, 512);
    // A value of 511 characters fits and returns 511; one of 512 returns 513, the size needed with
    // its terminator. 0 stands for an absent variable and for an empty one.
    if (n == 0 || n >= 512) return false;
    value = Utf8(wide);
    return true;
  });
}
