// Message maps, windows, strings and device contexts of the ui library.
#include <gtest/gtest.h>

#include "tests/ui/ui_test_support.h"
#include "tests/under_wine.h"

namespace {

// Small dialogs record the handlers that run, and the tests send them messages to see which entry
// of the chained maps answers. Each class returns its own map from GetMessageMap, and that map
// names its base's map, so a message with no entry in the derived class goes on to the base and at
// last to default processing. Further tests cover unbinding on destruction, loading and converting
// strings, and device contexts that release their handles when they go out of scope.
constexpr UINT MappedInBoth = WM_APP + 1;
constexpr UINT MappedInBase = WM_APP + 2;
constexpr UINT WithParameters = WM_APP + 3;
constexpr UINT ReturnsHandle = WM_APP + 4;

// The middle of the map chain: its handlers log a name so that a test can tell whether the base or
// a derived class answered.
class BaseDlg : public CDialog {
 public:
  BaseDlg() : CDialog(IDD_TEST_BUTTONS) {}
  std::vector<std::string> calls;

  void OnBothInBase() { calls.push_back("base both"); }
  void OnBaseOnly() { calls.push_back("base only"); }

  const MessageMap *GetMessageMap() const override { return &messageMap; }
  static const MessageMapEntry entries[];
  static const MessageMap messageMap;
};

const MessageMapEntry BaseDlg::entries[] = {
    OnMessage<&BaseDlg::OnBothInBase>(MappedInBoth),
    OnMessage<&BaseDlg::OnBaseOnly>(MappedInBase),
};
const MessageMap BaseDlg::messageMap = MakeMessageMap(CDialog::messageMap, entries);

// Maps MappedInBoth again but leaves MappedInBase out, so one message tests overriding and the
// other the walk to the base map.
class DerivedDlg : public BaseDlg {
 public:
  BOOL OnInitDialog() override {
    calls.push_back("OnInitDialog");
    return CDialog::OnInitDialog();
  }
  void PostNcDestroy() override { calls.push_back("PostNcDestroy"); }

  const MessageMap *GetMessageMap() const override { return &messageMap; }
  static const MessageMapEntry entries[];
  static const MessageMap messageMap;

 private:
  void OnBothInDerived() { calls.push_back("derived both"); }
  void OnFirstClicked() { calls.push_back("first clicked"); }
  // Packs both parameters into one result: 7 and 42 give 7 * 1000 + 42 = 7042, so a swapped or
  // lost one would show.
  LRESULT OnParameters(UINT wParam, LPARAM lParam) { return LRESULT(wParam) * 1000 + lParam; }
  HICON OnReturnsHandle() { return LoadIconW(nullptr, IDI_APPLICATION); }
};

const MessageMapEntry DerivedDlg::entries[] = {
    OnMessage<&DerivedDlg::OnBothInDerived>(MappedInBoth),
    OnNotification<&DerivedDlg::OnFirstClicked>(BN_CLICKED, IDC_FIRST_BUTTON),
    OnMessage<&DerivedDlg::OnParameters>(WithParameters),
    OnMessage<&DerivedDlg::OnReturnsHandle>(ReturnsHandle),
};
const MessageMap DerivedDlg::messageMap = MakeMessageMap(BaseDlg::messageMap, entries);

TEST(MessageMapTest, DerivedEntriesWinBaseEntriesFollowAndTheRestIsDefault) {
  DerivedDlg dlg;
  ASSERT_TRUE(dlg.Create(IDD_TEST_BUTTONS));
  ASSERT_EQ(std::vector<std::string>{"OnInitDialog"}, dlg.calls);
  dlg.calls.clear();

  dlg.SendMessage(MappedInBoth);
  dlg.SendMessage(MappedInBase);
  EXPECT_EQ((std::vector<std::string>{"derived both", "base only"}), dlg.calls);
  EXPECT_EQ(7042, dlg.SendMessage(WithParameters, 7, 42));
  // LoadIconW hands out the same shared handle for a stock icon each time, so the two can be
  // compared.
  EXPECT_EQ(reinterpret_cast<LRESULT>(LoadIconW(nullptr, IDI_APPLICATION)),
            dlg.SendMessage(ReturnsHandle));

  // Nobody maps WM_SETTEXT: the dialog's default processing sets the caption.
  dlg.SendMessage(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"renamed"));
  wchar_t caption[32] = {};
  GetWindowTextW(dlg.m_hWnd, caption, 32);
  EXPECT_STREQ(L"renamed", caption);
  dlg.DestroyWindow();
}

TEST(MessageMapTest, AClickReachesOnlyTheEntryOfItsControl) {
  DerivedDlg dlg;
  ASSERT_TRUE(dlg.Create(IDD_TEST_BUTTONS));
  dlg.ShowWindow(SW_SHOW);
  dlg.calls.clear();
  // No map in the chain has an entry for the second button, so its click must leave the log empty.
  SendMessageW(dlg.GetDlgItem(IDC_SECOND_BUTTON), BM_CLICK, 0, 0);
  EXPECT_TRUE(dlg.calls.empty());
  SendMessageW(dlg.GetDlgItem(IDC_FIRST_BUTTON), BM_CLICK, 0, 0);
  EXPECT_EQ(std::vector<std::string>{"first clicked"}, dlg.calls);
  // Another notification of the same control is not a click.
  dlg.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_FIRST_BUTTON, BN_SETFOCUS),
                  reinterpret_cast<LPARAM>(dlg.GetDlgItem(IDC_FIRST_BUTTON)));
  EXPECT_EQ(1u, dlg.calls.size());
  dlg.DestroyWindow();
}

TEST(WindowTest, DestroyWindowUnbindsAndRunsPostNcDestroy) {
  DerivedDlg dlg;
  ASSERT_TRUE(dlg.Create(IDD_TEST_BUTTONS));
  // Kept in a local because m_hWnd is null after DestroyWindow, while IsWindow still needs the old
  // handle.
  HWND window = dlg.m_hWnd;
  EXPECT_EQ(&dlg, CWnd::FromHandle(window));
  dlg.calls.clear();
  EXPECT_TRUE(dlg.DestroyWindow());
  EXPECT_EQ(std::vector<std::string>{"PostNcDestroy"}, dlg.calls);
  EXPECT_EQ(nullptr, dlg.m_hWnd);
  EXPECT_FALSE(IsWindow(window));
}

TEST(StringTest, LoadsFromTheStringTableAndConvertsUtf8) {
  CString text;
  EXPECT_TRUE(text.LoadString(IDS_TEST_ITEM));
  EXPECT_TRUE(text == L"テスト項目(&T)...");
  // A failed load must also empty text, which still holds the string from the load before.
  EXPECT_FALSE(text.LoadString(IDS_TEST_MISSING));
  EXPECT_TRUE(text.IsEmpty());
  EXPECT_TRUE(CString("OpenGLの初期化に失敗しました") == L"OpenGLの初期化に失敗しました");
}

// Releasing a device context twice fails: a second ReleaseDC tells whether the first happened.
class PaintingDlg : public BaseDlg {
 public:
  HDC paintDc = nullptr;
  const MessageMap *GetMessageMap() const override { return &messageMap; }
  static const MessageMapEntry entries[];
  static const MessageMap messageMap;

 private:
  void OnPaint() {
    CPaintDC dc(this);
    paintDc = dc.GetSafeHdc();
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(RGB(0, 0, 0));
    dc.TextOut(10, 10, L"Step: 0", 7);
    dc.DrawIcon(0, 0, LoadIconW(nullptr, IDI_APPLICATION));
  }
};
const MessageMapEntry PaintingDlg::entries[] = {OnMessage<&PaintingDlg::OnPaint>(WM_PAINT)};
const MessageMap PaintingDlg::messageMap = MakeMessageMap(BaseDlg::messageMap, entries);

TEST(DeviceContextTest, ClientAndPaintContextsGiveBackWhatTheyTake) {
  PaintingDlg dlg;
  ASSERT_TRUE(dlg.Create(IDD_TEST_BUTTONS));
  dlg.ShowWindow(SW_SHOW);
  PumpPending();
  // Taken after showing and pumping, so GDI objects created by then do not count against the
  // contexts below.
  DWORD gdiBefore = 0;
  const bool countsGdi = CountGdiObjects(&gdiBefore, "the DC classes' GDI object balance");

  HDC clientDc = nullptr;
  {
    CClientDC dc(&dlg);
    clientDc = dc.GetSafeHdc();
    ASSERT_NE(nullptr, clientDc);
    EXPECT_TRUE(dc.TextOut(10, 10, L"Step: 0", 7));
  }
  // dc is gone at the end of the block, so the window's context is already released and this
  // returns 0.
  EXPECT_EQ(0, ReleaseDC(dlg.m_hWnd, clientDc));

  InvalidateRect(dlg.m_hWnd, nullptr, TRUE);
  // Sends WM_PAINT at once instead of leaving it to the queue, so paintDc comes from this paint by
  // the next line.
  UpdateWindow(dlg.m_hWnd);
  ASSERT_NE(nullptr, dlg.paintDc);
  // No update region may be left, or WM_PAINT would keep coming back.
  EXPECT_FALSE(GetUpdateRect(dlg.m_hWnd, nullptr, FALSE));
  EXPECT_EQ(0, ReleaseDC(dlg.m_hWnd, dlg.paintDc));

  if (countsGdi) {
    EXPECT_EQ(gdiBefore, GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS));
  }
  dlg.DestroyWindow();
}

}  // namespace
