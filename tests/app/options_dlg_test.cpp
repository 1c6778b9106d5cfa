// The options dialog on played processors: which steps it offers, its groups following their
// boxes, and the four choices Start hands back.
#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

#include "app/options_dlg.h"
#include "res/resource.h"
#include "sim/cpu_probe.h"

namespace {

constexpr uint32_t SseBit = 1u << 25;       // CPUID 1, EDX
constexpr uint32_t ThreeDNowBit = 1u << 31;  // CPUID 0x80000001, EDX

const CpuidLeaf neitherLeaves[] = {{0x0, 1, 0, 0, 0}, {0x80000000, 0x80000001, 0, 0, 0}};
const CpuidLeaf sseLeaves[] = {
    {0x0, 1, 0, 0, 0}, {0x1, 0, 0, 0, SseBit}, {0x80000000, 0x80000001, 0, 0, 0}};
const CpuidLeaf bothLeaves[] = {{0x0, 1, 0, 0, 0},
                                {0x1, 0, 0, 0, SseBit},
                                {0x80000000, 0x80000001, 0, 0, 0},
                                {0x80000001, 0, 0, 0, ThreeDNowBit}};

// An Athlon of the time: FPU, time-stamp counter, CMOV and MMX; 3DNow! with its extensions and
// the MMX extensions; no SSE.
constexpr uint32_t AthlonStandardBits = (1u << 0) | (1u << 4) | (1u << 15) | (1u << 23);
constexpr uint32_t AthlonExtendedBits = ThreeDNowBit | (1u << 30) | (1u << 22) | (1u << 23);
const CpuidLeaf athlonLeaves[] = {{0x0, 1, 0, 0, 0},
                                  {0x1, 0, 0, 0, AthlonStandardBits},
                                  {0x80000000, 0x80000001, 0, 0, 0},
                                  {0x80000001, 0, 0, 0, AthlonExtendedBits}};

struct Processor {
  const char *name;
  PlayedProcessor played;
  bool threeDNow, sse;  // which SIMD buttons it offers
};
const Processor processors[] = {
    {"neither", {true, neitherLeaves, 2}, false, false},
    {"SSE only", {true, sseLeaves, 3}, false, true},
    {"3DNow! and SSE", {true, bothLeaves, 4}, true, true},
    {"3DNow! only", {true, athlonLeaves, 4}, true, false},
};

void PrintTo(const Processor &p, std::ostream *out) { *out << p.name; }

const int physicsButtons[] = {IDC_PHYSICS_REFERENCE, IDC_PHYSICS_3DNOW, IDC_PHYSICS_SSE};
const int graphicsButtons[] = {IDC_GRAPHICS_OPENGL, IDC_GRAPHICS_DIRECT3D};

class OptionsDlgTest : public testing::TestWithParam<Processor> {
 protected:
  void SetUp() override { PlayProcessor(&GetParam().played); }
  void TearDown() override { PlayProcessor(nullptr); }
};

// The dialog under way and what the user does once it is up; both cleared when the dialog ends,
// so that a timer left behind never calls into a finished test.
COptionsDlg *running = nullptr;
std::function<void(HWND)> *pending = nullptr;
void CALLBACK ActOnDialog(HWND, UINT, UINT_PTR timer, DWORD) {
  const HWND window = running ? running->m_hWnd : nullptr;
  const HWND focus = GetFocus();
  // Not up yet, or not yet holding the focus, where keys would be lost.
  const bool focused = focus == window || IsChild(window, focus);
  if (!pending || !window || !IsWindowVisible(window) || !focused) return;
  KillTimer(nullptr, timer);
  std::function<void(HWND)> *user = pending;
  pending = nullptr;
  (*user)(window);
}

// Runs the dialog modally as the run driver does, with what it shows first; `user` acts on it
// from inside its loop, once it is up, and should end it.
INT_PTR RunDialog(COptionsDlg &dialog, std::function<void(HWND)> user) {
  running = &dialog;
  pending = &user;
  dialog.physicsOn = 1;
  dialog.graphicsOn = 1;
  dialog.physicsKind = 0;
  dialog.graphicsApi = 0;
  const UINT_PTR timer = SetTimer(nullptr, 0, 10, ActOnDialog);
  const INT_PTR result = dialog.DoModal();
  KillTimer(nullptr, timer);
  EXPECT_EQ(nullptr, pending) << "the dialog ended before the user acted";
  running = nullptr;
  pending = nullptr;
  return result;
}

bool Enabled(HWND dialog, int id) { return IsWindowEnabled(GetDlgItem(dialog, id)); }
void Click(HWND dialog, int id) { SendMessageW(GetDlgItem(dialog, id), BM_CLICK, 0, 0); }

// Which physics buttons are enabled, as "C 3DN SSE" with "-" for a disabled one.
std::string PhysicsEnabled(HWND dialog) {
  std::string shown;
  const char *names[] = {"C", "3DN", "SSE"};
  for (int i = 0; i < 3; ++i)
    shown += std::string(i ? " " : "") + (Enabled(dialog, physicsButtons[i]) ? names[i] : "-");
  return shown;
}

std::string Offered(const Processor &p) {
  return std::string("C ") + (p.threeDNow ? "3DN" : "-") + " " + (p.sse ? "SSE" : "-");
}

TEST_P(OptionsDlgTest, OffersWhatTheProcessorHasAndGroupsFollowTheirBoxes) {
  const Processor &processor = GetParam();
  COptionsDlg dialog;
  const INT_PTR result = RunDialog(dialog, [&](HWND window) {
    wchar_t title[32] = {};
    GetWindowTextW(window, title, 32);
    EXPECT_STREQ(L"測定項目", title);
    EXPECT_EQ(Offered(processor), PhysicsEnabled(window));
    for (int id : graphicsButtons) EXPECT_TRUE(Enabled(window, id));

    Click(window, IDC_PHYSICS_ON);
    EXPECT_EQ("- - -", PhysicsEnabled(window));
    Click(window, IDC_PHYSICS_ON);
    EXPECT_EQ(Offered(processor), PhysicsEnabled(window));

    Click(window, IDC_GRAPHICS_ON);
    for (int id : graphicsButtons) EXPECT_FALSE(Enabled(window, id));
    EXPECT_EQ(Offered(processor), PhysicsEnabled(window));
    Click(window, IDC_GRAPHICS_ON);
    for (int id : graphicsButtons) EXPECT_TRUE(Enabled(window, id));

    // Enter goes to Start, which has the focus.
    PostMessageW(GetFocus(), WM_KEYDOWN, VK_RETURN, 0);
  });
  EXPECT_EQ(IDOK, result);
  EXPECT_EQ(1, dialog.physicsOn);
  EXPECT_EQ(1, dialog.graphicsOn);
  EXPECT_EQ(0, dialog.physicsKind);
  EXPECT_EQ(0, dialog.graphicsApi);
}

TEST_P(OptionsDlgTest, StartHandsBackTheFourChoicesEvenOfADisabledGroup) {
  const Processor &processor = GetParam();
  // The fastest step offered, Direct3D, then the physics box cleared: its group keeps its choice.
  const int kind = processor.sse ? 2 : processor.threeDNow ? 1 : 0;
  COptionsDlg dialog;
  const INT_PTR result = RunDialog(dialog, [&](HWND window) {
    Click(window, physicsButtons[kind]);
    Click(window, IDC_GRAPHICS_DIRECT3D);
    Click(window, IDC_PHYSICS_ON);
    Click(window, IDOK);
  });
  EXPECT_EQ(IDOK, result);
  EXPECT_EQ(0, dialog.physicsOn);
  EXPECT_EQ(1, dialog.graphicsOn);
  EXPECT_EQ(kind, dialog.physicsKind);
  EXPECT_EQ(1, dialog.graphicsApi);
}

INSTANTIATE_TEST_SUITE_P(Processors, OptionsDlgTest, testing::ValuesIn(processors),
                         [](const testing::TestParamInfo<Processor> &info) {
                           std::string name;
                           for (const char *c = info.param.name; *c; ++c)
                             if (isalnum(static_cast<unsigned char>(*c))) name += *c;
                           return name;
                         });

TEST(OptionsDlgCancelTest, EscCancels) {
  COptionsDlg dialog;
  EXPECT_EQ(IDCANCEL, RunDialog(dialog, [](HWND) {
              PostMessageW(GetFocus(), WM_KEYDOWN, VK_ESCAPE, 0);
            }));
}

}  // namespace
