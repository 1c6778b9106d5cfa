// Modal dialogs: their owner, and how Enter, Esc and the close box end them.
#include <gtest/gtest.h>

#include "tests/ui/ui_test_support.h"

namespace {

constexpr UINT_PTR ActTimer = 1;

// Once its loop runs, looks at its owner and then acts as the user would.
class ActingDlg : public CDialog {
 public:
  ActingDlg(UINT message, WPARAM wParam) : CDialog(IDD_TEST_BUTTONS), message_(message), wParam_(wParam) {}
  HWND owner = nullptr;
  bool ownerEnabled = true;
  int exchanges = 0;

  BOOL OnInitDialog() override {
    SetTimer(m_hWnd, ActTimer, 10, nullptr);
    return CDialog::OnInitDialog();
  }
  void DoDataExchange(CDataExchange *dx) override {
    if (dx->m_bSaveAndValidate) ++exchanges;
  }
  const MessageMap *GetMessageMap() const override { return &messageMap; }
  static const MessageMapEntry entries[];
  static const MessageMap messageMap;

 private:
  void OnTimer() {
    KillTimer(m_hWnd, ActTimer);
    owner = GetWindow(m_hWnd, GW_OWNER);
    ownerEnabled = IsWindowEnabled(owner);
    // Keys go to the focused control, as the keyboard sends them; the command to the dialog.
    HWND target = message_ == WM_KEYDOWN && GetFocus() ? GetFocus() : m_hWnd;
    PostMessageW(target, message_, wParam_, 0);
  }
  UINT message_;
  WPARAM wParam_;
};
const MessageMapEntry ActingDlg::entries[] = {OnMessage<&ActingDlg::OnTimer>(WM_TIMER)};
const MessageMap ActingDlg::messageMap = MakeMessageMap(CDialog::messageMap, entries);

TEST(ModalDialogTest, DisablesTheMainWindowAndEndsAsWindowsDialogsDo) {
  struct Case {
    const char *name;
    UINT message;
    WPARAM wParam;
    INT_PTR result;
    int exchanges;  // OK reads the controls back, Cancel does not
  };
  const Case cases[] = {
      {"Enter", WM_KEYDOWN, VK_RETURN, IDOK, 1},
      {"Esc", WM_KEYDOWN, VK_ESCAPE, IDCANCEL, 0},
      {"close box", WM_SYSCOMMAND, SC_CLOSE, IDCANCEL, 0},
  };
  CWinApp app;
  TestMainDlg main;
  ASSERT_TRUE(main.Create(IDD_TEST_MAIN));
  app.m_pMainWnd = &main;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ActingDlg dlg(c.message, c.wParam);
    EXPECT_EQ(c.result, dlg.DoModal());
    EXPECT_EQ(main.m_hWnd, dlg.owner);
    EXPECT_FALSE(dlg.ownerEnabled);
    EXPECT_TRUE(IsWindowEnabled(main.m_hWnd));
    EXPECT_EQ(c.exchanges, dlg.exchanges);
    EXPECT_EQ(nullptr, dlg.m_hWnd);
  }
  app.m_pMainWnd = nullptr;
  main.DestroyWindow();
}

}  // namespace
