// The main window in-process: its system menu item, icons, the About box from system commands
// 16 to 31, its icon painted while minimised, its sphere drawn again by a second window, and its
// registration with the application until it is destroyed.
#include <windows.h>
#include <GL/gl.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/strand_app.h"
#include "app/strand_dlg.h"
#include "draw/opengl_renderer.h"
#include "res/resource.h"
#include "sim/strand_store.h"
#include "tests/app/import_slot.h"

// The import slots the window's paint and present code calls through; tests take them over.
extern "C" {
KELVANE_IMPORT_SLOT(BeginPaint, 8);
KELVANE_IMPORT_SLOT(DrawIcon, 16);
KELVANE_IMPORT_SLOT(GetClientRect, 8);
KELVANE_IMPORT_SLOT(GetSystemMetrics, 4);
KELVANE_IMPORT_SLOT(SwapBuffers, 4);
}

namespace {

bool aboutSeen = false;

// Closes the About box with Esc from inside its modal loop.
void CALLBACK CloseAbout(HWND, UINT, UINT_PTR timer, DWORD) {
  HWND about = FindWindowW(nullptr, L"Morvelのﾊﾞｰｼﾞｮﾝ情報");
  HWND focus = GetFocus();
  // Not up yet, or not yet holding the focus: Esc would reach another window and be lost.
  if (!about || !IsWindowVisible(about) || !(focus == about || IsChild(about, focus))) return;
  KillTimer(nullptr, timer);
  aboutSeen = true;
  PostMessageW(focus, WM_KEYDOWN, VK_ESCAPE, 0);
}

class StrandDlgTest : public testing::Test {
 protected:
  void SetUp() override {
    dialog = new CStrandDlg(theApp.session);
    ASSERT_TRUE(dialog->Create(IDD_MAIN));
    theApp.m_pMainWnd = dialog;
    window = dialog->m_hWnd;
  }
  void TearDown() override {
    if (IsWindow(window)) DestroyWindow(window);
    // The main window's end posts the quit message: left queued, it would end the next test's
    // modal loops at once.
    MSG msg;
    while (PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
    }
  }
  CStrandDlg *dialog = nullptr;
  HWND window = nullptr;
};

TEST_F(StrandDlgTest, InitialisesTheStoreMenuAndIconsAndRegistersItself) {
  EXPECT_EQ(dialog, theApp.session.mainDialog);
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

TEST_F(StrandDlgTest, OnlySystemCommandsSixteenToThirtyOneOpenTheAboutBox) {
  const struct {
    UINT id;
    bool about;
  } cases[] = {{15, false},      {16, true},       {31, true},          {32, false},
               {0x10010, false}, {0x1001F, false}, {0x80000010, false}};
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

// What one WM_PAINT did, in the order it did it.
struct PaintSeen {
  HWND window;
  HDC paintDc;
  int beginPaints;
  int erasesBeforeDraw;
  HDC eraseDc;
  int erases;
  int draws;
  HDC drawDc;
  int x, y;
  HICON icon;
};

PaintSeen paint;
decltype(&::BeginPaint) realBeginPaint = nullptr;
decltype(&::DrawIcon) realDrawIcon = nullptr;
decltype(&::GetClientRect) realGetClientRect = nullptr;
decltype(&::GetSystemMetrics) realGetSystemMetrics = nullptr;

// While painting, the window gets a client area and icon size of the test's choosing: odd sizes,
// different in width and height, where a wrong rounding or a swapped axis shows.
constexpr RECT PaintClient = {0, 0, 351, 327};
constexpr int PaintIconWidth = 40, PaintIconHeight = 24;
WNDPROC realWindowProc = nullptr;

HDC WINAPI BeginPaintSeen(HWND window, PAINTSTRUCT *ps) {
  const HDC dc = realBeginPaint(window, ps);
  if (window == paint.window) {
    ++paint.beginPaints;
    paint.paintDc = dc;
  }
  return dc;
}

BOOL WINAPI DrawIconSeen(HDC dc, int x, int y, HICON icon) {
  if (paint.draws++ == 0) {
    paint.erasesBeforeDraw = paint.erases;
    paint.drawDc = dc;
    paint.x = x;
    paint.y = y;
    paint.icon = icon;
  }
  return realDrawIcon(dc, x, y, icon);
}

BOOL WINAPI GetClientRectSeen(HWND window, RECT *rect) {
  if (window != paint.window) return realGetClientRect(window, rect);
  *rect = PaintClient;
  return TRUE;
}

int WINAPI GetSystemMetricsSeen(int index) {
  if (index == SM_CXICON) return PaintIconWidth;
  if (index == SM_CYICON) return PaintIconHeight;
  return realGetSystemMetrics(index);
}

LRESULT CALLBACK EraseSeen(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_ICONERASEBKGND && paint.erases++ == 0) {
    paint.eraseDc = reinterpret_cast<HDC>(wParam);
  }
  return CallWindowProcW(realWindowProc, window, message, wParam, lParam);
}

// Sends one WM_PAINT over a dirty client area with the paint calls watched.
void PaintOnce(HWND window) {
  paint = {};
  paint.window = window;
  InvalidateRect(window, nullptr, FALSE);
  realWindowProc = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&EraseSeen)));
  realBeginPaint = __imp_BeginPaint;
  realDrawIcon = __imp_DrawIcon;
  realGetClientRect = __imp_GetClientRect;
  realGetSystemMetrics = __imp_GetSystemMetrics;
  SetImport(&__imp_BeginPaint, &BeginPaintSeen);
  SetImport(&__imp_DrawIcon, &DrawIconSeen);
  SetImport(&__imp_GetClientRect, &GetClientRectSeen);
  SetImport(&__imp_GetSystemMetrics, &GetSystemMetricsSeen);
  SendMessageW(window, WM_PAINT, 0, 0);
  SetImport(&__imp_BeginPaint, realBeginPaint);
  SetImport(&__imp_DrawIcon, realDrawIcon);
  SetImport(&__imp_GetClientRect, realGetClientRect);
  SetImport(&__imp_GetSystemMetrics, realGetSystemMetrics);
  SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(realWindowProc));
}

TEST_F(StrandDlgTest, PaintsItsIconCentredOnlyWhileMinimised) {
  ShowWindow(window, SW_SHOW);
  PaintOnce(window);
  EXPECT_EQ(0, paint.beginPaints);  // left to the default processing
  EXPECT_EQ(0, paint.erases);
  EXPECT_EQ(0, paint.draws);
  EXPECT_FALSE(GetUpdateRect(window, nullptr, FALSE));  // which validated it

  ShowWindow(window, SW_MINIMIZE);
  ASSERT_TRUE(IsIconic(window));
  PaintOnce(window);
  EXPECT_EQ(1, paint.beginPaints);
  ASSERT_NE(nullptr, paint.paintDc);
  EXPECT_EQ(1, paint.erases);
  EXPECT_EQ(1, paint.erasesBeforeDraw);
  EXPECT_EQ(paint.paintDc, paint.eraseDc);
  ASSERT_EQ(1, paint.draws);
  EXPECT_EQ(paint.paintDc, paint.drawDc);
  EXPECT_EQ(dialog->icon, paint.icon);
  // (351 - 40 + 1) / 2 and (327 - 24 + 1) / 2, truncated.
  EXPECT_EQ(156, paint.x);
  EXPECT_EQ(152, paint.y);
  EXPECT_FALSE(GetUpdateRect(window, nullptr, FALSE));  // EndPaint came with it
}

TEST_F(StrandDlgTest, DestroyingItUnregistersItAndEndsTheIdleSteps) {
  DestroyWindow(window);
  EXPECT_EQ(nullptr, theApp.session.mainDialog);
  EXPECT_EQ(nullptr, theApp.m_pMainWnd);
  EXPECT_EQ(nullptr, headMeshVertices);  // released with the window object
  EXPECT_FALSE(theApp.OnIdle(0));        // the base's answer, and no DriveStep
  MSG msg;
  EXPECT_TRUE(PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
  EXPECT_EQ(0, int(msg.wParam));
}

// The picture of the frame being presented, read from the back buffer before the swap.
std::vector<uint8_t> presented;
decltype(&::SwapBuffers) realSwapBuffers = nullptr;

BOOL WINAPI SwapBuffersSeen(HDC dc) {
  RECT client;
  GetClientRect(WindowFromDC(dc), &client);
  presented.assign(size_t(client.right) * client.bottom * 4, 0);
  glReadBuffer(GL_BACK);
  glReadPixels(0, 0, client.right, client.bottom, GL_RGBA, GL_UNSIGNED_BYTE, presented.data());
  return realSwapBuffers(dc);
}

// The sphere's display list goes with the window's context: a second main window in the same
// process, from the same start, draws the same first frame, sphere included.
TEST(StrandDlgOpenGlTest, ASecondWindowDrawsItsOwnSphere) {
  realSwapBuffers = __imp_SwapBuffers;
  SetImport(&__imp_SwapBuffers, &SwapBuffersSeen);
  std::vector<uint8_t> pictures[2];
  for (std::vector<uint8_t> &picture : pictures) {
    std::srand(1);
    CStrandDlg *dialog = new CStrandDlg(theApp.session);
    ASSERT_TRUE(dialog->Create(IDD_MAIN));
    theApp.m_pMainWnd = dialog;
    dialog->ShowWindow(SW_SHOW);
    static_cast<RunShell &>(*dialog).CreateClientDc();
    dialog->graphicsOn = 1;
    dialog->graphicsApi = OpenGl;
    dialog->physicsOn = 0;
    dialog->stepCount = 0;
    ASSERT_EQ(1, dialog->InitOpenGl());
    presented.clear();
    dialog->RenderFrame(nullptr);
    picture = presented;
    EXPECT_NE(nullptr, shapeListCache.heads[SolidSphereKind]);
    dialog->DestroyWindow();
    EXPECT_EQ(nullptr, shapeListCache.heads[SolidSphereKind]) << "emptied with the context";
    MSG msg;
    PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE);
  }
  SetImport(&__imp_SwapBuffers, realSwapBuffers);
  ASSERT_FALSE(pictures[0].empty());
  ASSERT_EQ(pictures[0].size(), pictures[1].size());
  int differing = 0, nonWhite = 0;
  for (size_t i = 0; i < pictures[0].size(); i += 4) {
    differing += std::memcmp(&pictures[0][i], &pictures[1][i], 3) != 0;
    nonWhite += pictures[0][i] != 255 || pictures[0][i + 1] != 255 || pictures[0][i + 2] != 255;
  }
  EXPECT_GT(nonWhite, int(pictures[0].size() / 4 / 5)) << "the first window drew its scene";
  EXPECT_EQ(0, differing) << "pixels of the second window's frame unlike the first's";
}

}  // namespace
