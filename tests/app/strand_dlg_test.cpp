// The main window in-process: its system menu item, icons, the About box from system commands
// 16 to 31, and its registration with the application until it is destroyed.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "app/strand_app.h"
#include "app/strand_dlg.h"
#include "res/resource.h"
#include "sim/strand_store.h"

namespace {

bool aboutSeen = false;

// Closes the About box with Esc from inside its modal loop.
void CALLBACK CloseAbout(HWND, UINT, UINT_PTR timer, DWORD) {
  HWND about = FindWindowW(nullptr, L"Morvelのﾊﾞｰｼﾞｮﾝ情報");
  if (!about) return;  // not up yet
  KillTimer(nullptr, timer);
  aboutSeen = true;
  HWND focus = GetFocus();
  PostMessageW(focus ? focus : about, WM_KEYDOWN, VK_ESCAPE, 0);
}

class StrandDlgTest : public testing::Test {
 protected:
  void SetUp() override {
    dialog = new CStrandDlg;
    ASSERT_TRUE(dialog->Create(IDD_MAIN));
    theApp.m_pMainWnd = dialog;
    window = dialog->m_hWnd;
  }
  void TearDown() override {
    if (IsWindow(window)) DestroyWindow(window);
  }
  CStrandDlg *dialog = nullptr;
  HWND window = nullptr;
};

TEST_F(StrandDlgTest, InitialisesTheStoreMenuAndIconsAndRegistersItself) {
  EXPECT_EQ(dialog, theApp.mainDialog);
  EXPECT_EQ(2.0f, dialog->headRadius);
  EXPECT_NE(nullptr, headMeshVertices);

  HMENU menu = GetSystemMenu(window, FALSE);
  const int count = GetMenuItemCount(menu);
  ASSERT_GE(count, 2);
  wchar_t text[64] = {};
  GetMenuStringW(menu, IDM_ABOUTBOX, text, 64, MF_BYCOMMAND);
  EXPECT_STREQ(L"Morvel のﾊﾞｰｼﾞｮﾝ情報(&A)...", text);
  EXPECT_EQ(UINT(IDM_ABOUTBOX), GetMenuItemID(menu, count - 1));
  MENUITEMINFOW separator{};
  separator.cbSize = sizeof separator;
  separator.fMask = MIIM_FTYPE;
  GetMenuItemInfoW(menu, count - 2, TRUE, &separator);
  EXPECT_TRUE(separator.fType & MFT_SEPARATOR);

  EXPECT_EQ(reinterpret_cast<LRESULT>(dialog->icon), SendMessageW(window, WM_GETICON, ICON_BIG, 0));
  EXPECT_EQ(reinterpret_cast<LRESULT>(dialog->icon),
            SendMessageW(window, WM_GETICON, ICON_SMALL, 0));
  EXPECT_EQ(reinterpret_cast<LRESULT>(dialog->icon), SendMessageW(window, WM_QUERYDRAGICON, 0, 0));
}

TEST_F(StrandDlgTest, SystemCommandsSixteenToThirtyOneOpenTheAboutBox) {
  const struct {
    UINT id;
    bool about;
  } cases[] = {{15, false}, {16, true}, {31, true}, {32, false}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.id);
    aboutSeen = false;
    const UINT_PTR timer = SetTimer(nullptr, 0, 10, &CloseAbout);
    SendMessageW(window, WM_SYSCOMMAND, c.id, 0);
    KillTimer(nullptr, timer);
    EXPECT_EQ(c.about, aboutSeen);
    EXPECT_TRUE(IsWindowEnabled(window));
  }
}

TEST_F(StrandDlgTest, DestroyingItUnregistersItAndEndsTheIdleSteps) {
  DestroyWindow(window);
  EXPECT_EQ(nullptr, theApp.mainDialog);
  EXPECT_EQ(nullptr, theApp.m_pMainWnd);
  EXPECT_EQ(nullptr, headMeshVertices);  // released with the window object
  EXPECT_FALSE(theApp.OnIdle(0));        // the base's answer, and no DriveStep
  MSG msg;
  EXPECT_TRUE(PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
  EXPECT_EQ(0, int(msg.wParam));
}

}  // namespace
