// The device table against fake drivers: what is kept, how it is named and sorted, what is chosen.
#include "d3d/device_enumeration.h"

#include <gtest/gtest.h>

#include "tests/d3d/directx_doubles.h"

namespace {

// Each test fills machine.drivers with descriptions of drivers, calls ListDevices, and then reads
// the global deviceTable directly or asks ChooseDevice for an entry. The fixture's FakePlatform
// empties the table and installs the fake entry points before the test body runs. Listing appends,
// so a test that lists twice and wants to start from nothing must call ResetDeviceTable in
// between. The fakes report drivers and devices in vector order, which is why entries can be
// addressed by fixed indexes. The comparison test at the end needs no platform and works on modes
// built by Mode.
const GUID SecondAdapter = {0x12345678, 0x1234, 0x5678, {1, 2, 3, 4, 5, 6, 7, 8}};

// TearDown runs while the platform still exists, so the leak check sees what the listing itself
// released, not what the destructors tidy up later.
class DeviceEnumeration : public ::testing::Test {
 protected:
  void TearDown() override { EXPECT_EQ(platform.machine.Leaks(), ""); }
  FakePlatform platform;
  // Declared after platform because members are initialised in declaration order and this one
  // refers into it.
  FakeMachine &machine = platform.machine;
};

// There is no range check against keptCount, and some tests rely on that to look at slots the
// listing left unused.
DeviceEntry &Entry(int index) { return deviceTable.entries[index]; }

TEST_F(DeviceEnumeration, KeepsEveryDeviceOfThePrimaryDriverWithItsCapabilities) {
  machine.drivers = {TypicalPrimaryDriver()};
  EXPECT_EQ(ListDevices(nullptr, nullptr), 0);
  EXPECT_EQ(machine.enumerateFlags, 7u);
  // The fake stores the dwSize it finds on entry, for the driver's capabilities in [0] and for the
  // emulation's in [1]. A listing that forgot to set either size before the call would fail here.
  EXPECT_EQ(machine.directDraws.at(0)->capsSizes[0], 380u);
  EXPECT_EQ(machine.directDraws.at(0)->capsSizes[1], 380u);
  ASSERT_EQ(deviceTable.keptCount, 4u);
  EXPECT_EQ(deviceTable.reportedCount, 4u);
  for (DWORD i = 0; i < deviceTable.keptCount; ++i) {
    const DeviceEntry &entry = Entry(i);
    SCOPED_TRACE(entry.name);
    // The pointer refers to storage inside the same entry. An entry copied by value would
    // therefore still point at the GUID of its source.
    EXPECT_EQ(entry.deviceGuid, &entry.deviceGuidStore);
    EXPECT_TRUE(SameGuid(entry.deviceGuidStore, entry.deviceDesc.deviceGUID));
    // The primary driver is reported with a null GUID, and the entry keeps that null instead of
    // pointing at its own store.
    EXPECT_EQ(entry.driverGuid, nullptr);
    EXPECT_TRUE(entry.desktopCompatible);
    EXPECT_TRUE(entry.windowed);
    EXPECT_EQ(entry.driverCaps.dwCaps2 & DDCAPS2_CANRENDERWINDOWED, DDCAPS2_CANRENDERWINDOWED);
    EXPECT_EQ(entry.modeCount, 4u);
    EXPECT_FALSE(entry.stereoCapable);
  }
  EXPECT_STREQ(Entry(0).name, "Fake RGB Emulation");
  EXPECT_EQ(Entry(0).hardware, 0u);
  // hardware holds the raw capability bit, not TRUE, so readers have to compare it with zero.
  EXPECT_EQ(Entry(3).hardware, static_cast<DWORD>(D3DDEVCAPS_HWRASTERIZATION));
}

struct PreferenceCase {
  const char *what;
  std::vector<FakeDeviceSpec> devices;
  DWORD options;
  GUID expected;
};

// Taken together the cases fix the order T&L HAL, HAL, RGB, reference. SoftwareOnly removes the
// first two, so the same four devices then yield RGB. The reference device wins only when nothing
// else is left.
TEST_F(DeviceEnumeration, ChoosesByClassInTheOrderOfPreference) {
  const PreferenceCase cases[] = {
      {"all four",
       {RgbDevice(), RefDevice(), HalDevice(), TnLHalDevice()},
       0,
       IID_IDirect3DTnLHalDevice},
      {"all four, software only",
       {RgbDevice(), RefDevice(), HalDevice(), TnLHalDevice()},
       SoftwareOnly,
       IID_IDirect3DRGBDevice},
      {"no T&L", {RefDevice(), HalDevice(), RgbDevice()}, 0, IID_IDirect3DHALDevice},
      {"no hardware", {RefDevice(), RgbDevice()}, 0, IID_IDirect3DRGBDevice},
      {"only the reference", {RefDevice()}, 0, IID_IDirect3DRefDevice},
      {"only the reference, software only", {RefDevice()}, SoftwareOnly, IID_IDirect3DRefDevice},
  };
  for (const PreferenceCase &c : cases) {
    SCOPED_TRACE(c.what);
    // Without this the second case would find eight entries, four of them from the first case.
    ResetDeviceTable();
    FakeDriverSpec driver = TypicalPrimaryDriver();
    driver.devices = c.devices;
    machine.drivers = {driver};
    ASSERT_EQ(ListDevices(nullptr, nullptr), 0);
    // Listed entries start windowed; cleared here, it shows which entry the choice marks.
    for (DWORD i = 0; i < deviceTable.keptCount; ++i) Entry(i).windowed = FALSE;
    DeviceEntry *chosen = nullptr;
    ASSERT_EQ(ChooseDevice(&chosen, c.options), 0);
    ASSERT_NE(chosen, nullptr);
    EXPECT_TRUE(SameGuid(*chosen->deviceGuid, c.expected));
    // ChooseDevice has a side effect: it sets windowed on the entry it returns and leaves the flag
    // of the others alone.
    for (DWORD i = 0; i < deviceTable.keptCount; ++i) {
      EXPECT_EQ(Entry(i).windowed, &Entry(i) == chosen ? TRUE : FALSE) << Entry(i).name;
    }
  }
}

TEST_F(DeviceEnumeration, SoftwareOnlyWithOnlyHardwareFindsNothing) {
  FakeDriverSpec driver = TypicalPrimaryDriver();
  driver.devices = {HalDevice(), TnLHalDevice()};
  machine.drivers = {driver};
  ASSERT_EQ(ListDevices(nullptr, nullptr), 0);
  DeviceEntry *chosen = nullptr;
  EXPECT_EQ(ChooseDevice(&chosen, SoftwareOnly), EnumNoneSuitable);
  EXPECT_EQ(chosen, nullptr);
  // A null result pointer is refused as an argument error, although the table does hold devices
  // that options 0 would accept.
  EXPECT_EQ(ChooseDevice(nullptr, 0), E_INVALIDARG);
}

TEST_F(DeviceEnumeration, APrimaryDriverThatCannotRenderInAWindowIsKeptButNeverChosen) {
  FakeDriverSpec driver = TypicalPrimaryDriver();
  // This clears DDCAPS2_CANRENDERWINDOWED. The devices are still listed, but their entries are not
  // desktop compatible, and ChooseDevice passes over them with or without SoftwareOnly.
  driver.caps2 = 0;
  machine.drivers = {driver};
  EXPECT_EQ(ListDevices(nullptr, nullptr), 0);
  EXPECT_EQ(deviceTable.keptCount, 4u);
  EXPECT_FALSE(Entry(0).desktopCompatible);
  EXPECT_FALSE(Entry(0).windowed);
  DeviceEntry *chosen = nullptr;
  EXPECT_EQ(ChooseDevice(&chosen, 0), EnumNoneSuitable);
  EXPECT_EQ(ChooseDevice(&chosen, SoftwareOnly), EnumNoneSuitable);
}

TEST_F(DeviceEnumeration, ASecondAdapterKeepsItsHardwareDevicesUnderItsDescription) {
  FakeDriverSpec second = TypicalPrimaryDriver();
  second.hasGuid = true;
  second.guid = SecondAdapter;
  second.description = "Second Adapter";
  machine.drivers = {TypicalPrimaryDriver(), second};
  EXPECT_EQ(ListDevices(nullptr, nullptr), 0);
  // Both drivers report four devices, and reportedCount includes the adapter's two software
  // devices that are not stored.
  EXPECT_EQ(deviceTable.reportedCount, 8u);
  ASSERT_EQ(deviceTable.keptCount, 6u);  // the primary's four, the adapter's two hardware ones
  for (int i = 4; i < 6; ++i) {
    const DeviceEntry &entry = Entry(i);
    EXPECT_STREQ(entry.name, "Second Adapter");
    EXPECT_NE(entry.hardware, 0u);
    EXPECT_EQ(entry.driverGuid, &entry.driverGuidStore);
    EXPECT_TRUE(SameGuid(entry.driverGuidStore, SecondAdapter));
    // The second driver has the same caps2 as the primary, so being able to render in a window is
    // not enough to make an entry desktop compatible.
    EXPECT_FALSE(entry.desktopCompatible);
  }
  DeviceEntry *chosen = nullptr;
  ASSERT_EQ(ChooseDevice(&chosen, 0), 0);
  EXPECT_EQ(chosen, &Entry(3));  // the primary's T&L device, not the adapter's later one

}

TEST_F(DeviceEnumeration, GetDeviceTableFillsWhatItIsGiven) {
  machine.drivers = {TypicalPrimaryDriver()};
  ASSERT_EQ(ListDevices(nullptr, nullptr), 0);
  // The last slot serves as a marker: its address differs from the start of the table, so a write
  // to entries can be told from no write. The 99 in count does the same, since the true count is
  // 4.
  DeviceEntry *const untouched = &Entry(MaxDevices - 1);
  struct Case {
    bool wantEntries, wantCount;
  };
  for (const Case c : {Case{true, true}, Case{true, false}, Case{false, true}, Case{false, false}}) {
    SCOPED_TRACE(testing::Message() << "entries " << c.wantEntries << ", count " << c.wantCount);
    DeviceEntry *entries = untouched;
    DWORD count = 99;
    GetDeviceTable(c.wantEntries ? &entries : nullptr, c.wantCount ? &count : nullptr);
    EXPECT_EQ(entries, c.wantEntries ? deviceTable.entries : untouched);
    EXPECT_EQ(count, c.wantCount ? 4u : 99u);
  }
}

TEST_F(DeviceEnumeration, KeepsOnlyTheModesTheDeviceRendersTo) {
  FakeDriverSpec driver = TypicalPrimaryDriver();
  driver.modes.push_back(Mode(640, 480, 8));
  driver.modes.push_back(Mode(1024, 768, 24, 60, DDSCAPS2_STEREOSURFACELEFT));
  FakeDeviceSpec only16 = HalDevice();
  only16.renderDepths = DDBD_16;
  FakeDeviceSpec only24 = RgbDevice();
  only24.renderDepths = DDBD_24;
  FakeDeviceSpec none = RefDevice();
  // The driver offers an 8-bit mode and this device renders to 8 bits, yet the device is expected
  // to be dropped: an 8-bit mode does not count as usable.
  none.renderDepths = DDBD_8;
  driver.devices = {only16, none, only24};
  machine.drivers = {driver};
  EXPECT_EQ(ListDevices(nullptr, nullptr), 0);
  EXPECT_EQ(deviceTable.reportedCount, 3u);
  ASSERT_EQ(deviceTable.keptCount, 2u);
  // Of the six modes two are 16 bits deep, 640 × 480 and 800 × 600. The stereo mode is 24 bits
  // deep and so does not make this device stereo capable.
  ASSERT_EQ(Entry(0).modeCount, 2u);
  EXPECT_EQ(Entry(0).modes[0].ddpfPixelFormat.dwRGBBitCount, 16u);
  EXPECT_EQ(Entry(0).modes[1].ddpfPixelFormat.dwRGBBitCount, 16u);
  EXPECT_FALSE(Entry(0).stereoCapable);
  // The device without a mode left its slot to the next one.
  EXPECT_TRUE(SameGuid(*Entry(1).deviceGuid, IID_IDirect3DRGBDevice));
  ASSERT_EQ(Entry(1).modeCount, 1u);
  EXPECT_EQ(Entry(1).modes[0].dwWidth, 1024u);
  EXPECT_TRUE(Entry(1).stereoCapable);
  EXPECT_EQ(Entry(1).fullScreenModeIndex, 0u);
  // Index 0 is also a valid position, so the index cannot show that no 640 × 480 × 16 mode was
  // found. The zeroed fullScreenMode can.
  const DDSURFACEDESC2 zero = {};
  EXPECT_EQ(memcmp(&Entry(1).fullScreenMode, &zero, sizeof zero), 0);
}

TEST_F(DeviceEnumeration, SortsTheModesAndTakesTheLast640By480By16) {
  FakeDriverSpec driver = TypicalPrimaryDriver();
  // Given out of order on purpose: the wanted 640 × 480 × 16 mode is second here and must move to
  // index 0.
  driver.modes = {Mode(800, 600, 32), Mode(640, 480, 16, 60), Mode(800, 600, 16),
                  Mode(640, 480, 32)};
  driver.devices = {HalDevice()};
  machine.drivers = {driver};
  ASSERT_EQ(ListDevices(nullptr, nullptr), 0);
  const DeviceEntry &entry = Entry(0);
  const DWORD expected[4][3] = {{640, 480, 16}, {640, 480, 32}, {800, 600, 16}, {800, 600, 32}};
  ASSERT_EQ(entry.modeCount, 4u);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(entry.modes[i].dwWidth, expected[i][0]);
    EXPECT_EQ(entry.modes[i].dwHeight, expected[i][1]);
    EXPECT_EQ(entry.modes[i].ddpfPixelFormat.dwRGBBitCount, expected[i][2]);
  }
  EXPECT_EQ(entry.fullScreenModeIndex, 0u);
  // fullScreenMode is a full copy of the descriptor, not a pointer into the modes.
  EXPECT_EQ(memcmp(&entry.fullScreenMode, &entry.modes[0], sizeof(DDSURFACEDESC2)), 0);

  // Two 640 × 480 × 16 modes (refresh rates differ): the one sorted last wins.
  ResetDeviceTable();
  machine.drivers[0].modes.push_back(Mode(640, 480, 16, 75));
  ASSERT_EQ(ListDevices(nullptr, nullptr), 0);
  EXPECT_EQ(Entry(0).fullScreenModeIndex, 1u);
  // Compared with modes[1] and not with a fixed rate, because CompareModes calls the two modes
  // equal and the sort may leave them in either order.
  EXPECT_EQ(Entry(0).fullScreenMode.dwRefreshRate, Entry(0).modes[1].dwRefreshRate);
}

TEST_F(DeviceEnumeration, CountsATwentyFirstDeviceWithoutStoringIt) {
  FakeDriverSpec driver = TypicalPrimaryDriver();
  driver.devices.assign(21, HalDevice());
  driver.devices[20].name = "twenty-first";
  machine.drivers = {driver};
  EXPECT_EQ(ListDevices(nullptr, nullptr), 0);
  // Counting goes on after the table is full. A loop over the entries must therefore stop at
  // keptCount: with 21 reported and 20 stored, reportedCount would run past the end.
  EXPECT_EQ(deviceTable.reportedCount, 21u);
  EXPECT_EQ(deviceTable.keptCount, 20u);
  for (const DeviceEntry &entry : deviceTable.entries) EXPECT_STRNE(entry.name, "twenty-first");
}

TEST_F(DeviceEnumeration, CutsLongNamesTo38Characters) {
  const std::string name39 = "A device name of thirty-nine characters";
  ASSERT_EQ(name39.size(), 39u);
  FakeDriverSpec primary = TypicalPrimaryDriver();
  FakeDeviceSpec device = HalDevice();
  device.name = name39 + " and some more";
  primary.devices = {device};
  // The copy brings the HAL device along. Being hardware, it passes the rule that drops software
  // devices of further adapters.
  FakeDriverSpec second = primary;
  second.hasGuid = true;
  second.guid = SecondAdapter;
  // One character over the limit, which tests the exact boundary, while the primary's device name
  // is far longer.
  second.description = name39;
  machine.drivers = {primary, second};
  ASSERT_EQ(ListDevices(nullptr, nullptr), 0);
  ASSERT_EQ(deviceTable.keptCount, 2u);
  // Reading the name as a C string also shows that a terminator follows the 38th character.
  EXPECT_EQ(std::string(Entry(0).name), name39.substr(0, 38));
  EXPECT_EQ(std::string(Entry(1).name), name39.substr(0, 38));
}

TEST_F(DeviceEnumeration, ReportsAnEmptyTable) {
  EXPECT_EQ(ListDevices(nullptr, nullptr), EnumNoDevices);

  // Drivers without DirectDraw or Direct3D are skipped and hold nothing.
  FakeDriverSpec broken = TypicalPrimaryDriver();
  broken.createFails = true;
  FakeDriverSpec noDirect3D = TypicalPrimaryDriver();
  noDirect3D.hasGuid = true;
  noDirect3D.guid = SecondAdapter;
  noDirect3D.noDirect3D = true;
  machine.drivers = {broken, noDirect3D};
  EXPECT_EQ(ListDevices(nullptr, nullptr), EnumNoDevices);
  // The driver that fails to create leaves no object behind, so the single one belongs to the
  // driver without Direct3D. TearDown then checks that it was released.
  EXPECT_EQ(machine.directDraws.size(), 1u);

  FakeDriverSpec modeless = TypicalPrimaryDriver();
  modeless.modes.clear();
  machine.drivers = {modeless};
  // Devices were reported but none had a usable mode, which gives a different result from finding
  // no device at all.
  EXPECT_EQ(ListDevices(nullptr, nullptr), EnumNoneKept);
  EXPECT_EQ(deviceTable.reportedCount, 4u);
  EXPECT_EQ(deviceTable.keptCount, 0u);
}

TEST_F(DeviceEnumeration, TheFilterRejectsWithANegativeResult) {
  machine.drivers = {TypicalPrimaryDriver()};
  struct Seen {
    int calls = 0;
    DWORD caps2 = 0;
  } seen;
  // The lambda captures nothing, so it converts to a plain function pointer, and its state travels
  // through context.
  auto rejectHardware = [](const DDCAPS &caps, const D3DDEVICEDESC7 &desc, void *context) {
    Seen &s = *static_cast<Seen *>(context);
    ++s.calls;
    s.caps2 = caps.dwCaps2;
    // S_FALSE is not S_OK but is not negative either, so the software devices are kept: the
    // listing has to test the sign of the result.
    return (desc.dwDevCaps & D3DDEVCAPS_HWRASTERIZATION) ? E_FAIL : S_FALSE;
  };
  EXPECT_EQ(ListDevices(rejectHardware, &seen), 0);
  EXPECT_EQ(seen.calls, 4);
  // The filter receives the driver's capabilities. The fake reports 0 for the emulation's, so a
  // mix-up would show.
  EXPECT_EQ(seen.caps2, static_cast<DWORD>(DDCAPS2_CANRENDERWINDOWED));
  ASSERT_EQ(deviceTable.keptCount, 2u);
  EXPECT_EQ(Entry(0).hardware, 0u);
  EXPECT_EQ(Entry(1).hardware, 0u);
  EXPECT_EQ(Entry(2).modes, nullptr);  // the rejected slot holds no memory
}

TEST_F(DeviceEnumeration, FreeDeviceModesKeepsTheEntries) {
  machine.drivers = {TypicalPrimaryDriver()};
  ASSERT_EQ(ListDevices(nullptr, nullptr), 0);
  // The platform frees the modes again when it is destroyed, so FreeDeviceModes must also cope
  // with entries whose modes are already null.
  EXPECT_EQ(FreeDeviceModes(), 4u);
  for (DWORD i = 0; i < 4; ++i) {
    EXPECT_EQ(Entry(i).modes, nullptr);
    EXPECT_EQ(Entry(i).modeCount, 0u);  // nothing left for a reader of the table to walk
  }
  EXPECT_EQ(deviceTable.keptCount, 4u);
  EXPECT_EQ(deviceTable.reportedCount, 4u);
  // A second listing appends after the entries already there.
  EXPECT_EQ(ListDevices(nullptr, nullptr), 0);
  EXPECT_EQ(deviceTable.keptCount, 8u);
  EXPECT_EQ(deviceTable.reportedCount, 8u);
}

TEST(CompareModes, OrdersByWidthHeightAndBitCountUnsigned) {
  struct Case {
    DDSURFACEDESC2 a, b;
    int expected;
  };
  const Case cases[] = {
      {Mode(640, 480, 16), Mode(640, 480, 16, 75), 0},  // refresh does not count
      {Mode(640, 480, 16), Mode(800, 600, 16), -1},
      {Mode(800, 200, 16), Mode(640, 480, 32), 1},  // width decides first
      {Mode(640, 480, 32), Mode(640, 600, 16), -1},
      {Mode(640, 480, 32), Mode(640, 480, 16), 1},
      {Mode(0x80000000, 480, 16), Mode(1, 480, 16), 1},  // unsigned
  };
  // In the last case 0x80000000 read as a signed number would be negative and sort before 1,
  // turning the expected 1 into -1.
  for (const Case &c : cases) {
    EXPECT_EQ(CompareModes(c.a, c.b), c.expected);
    // Swapping the arguments must negate the result, as a sort needs a consistent order.
    EXPECT_EQ(CompareModes(c.b, c.a), -c.expected);
  }
}

}  // namespace
