// What the record of a run says of the Direct3D device: its name and description as Direct3D
// gives them, in the system's code page, written as UTF-8.
#include "app/machine_info.h"

#include <gtest/gtest.h>

#include <string>

#include "app/console_text.h"
#include "d3d/display_framework.h"
#include "tests/d3d/directx_doubles.h"
#include "tests/d3d/test_window.h"

namespace {

// A text in the system's code page that differs from its UTF-8 spelling, with that spelling:
// the first of a few letters the code page has. Empty where the code page is UTF-8 itself.
struct CodePageText {
  std::string system, utf8;
};
CodePageText NonAsciiText() {
  for (const wchar_t *letters : {L"Gr\u00e4fik \u00e9", L"\u30c7\u30d0\u30a4\u30b9", L"\u0416\u0443\u043a"}) {
    BOOL lossy = FALSE;
    char system[64] = "";
    const int n = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, letters, -1, system,
                                      sizeof system, nullptr, &lossy);
    const std::string utf8 = Utf8(letters);
    if (n > 0 && !lossy && utf8 != system) return {system, utf8};
  }
  return {};
}

TEST(MachineRecordTest, TheDirect3DDevicesNamesAreWrittenAsUtf8) {
  const CodePageText text = NonAsciiText();
  ASSERT_FALSE(text.system.empty()) << "code page " << GetACP() << " spells no letter otherwise "
                                    << "than UTF-8: nothing to check";
  FakePlatform platform;
  FakeDriverSpec driver = TypicalPrimaryDriver();
  for (FakeDeviceSpec &device : driver.devices) {
    device.name = "T&L " + text.system;
    device.description = "Beschreibung " + text.system;
  }
  platform.machine.drivers = {driver};
  TestWindow window{700, 420, 320, 240};
  {
    DisplayFramework framework;
    platform.machine.listingDone = true;
    ASSERT_EQ(0, framework.OpenDisplay(window.handle, 0, 0));
    ASSERT_NE(nullptr, framework.chosenDevice);
    const MachineInfo m = ReadMachineInfo(nullptr, false, &framework);
    EXPECT_TRUE(m.hasDirect3D);
    EXPECT_EQ("T&L " + text.utf8, m.d3dName);
    EXPECT_EQ("Beschreibung " + text.utf8, m.d3dDescription);
  }
  EXPECT_EQ("", platform.machine.Leaks());
}

}  // namespace
