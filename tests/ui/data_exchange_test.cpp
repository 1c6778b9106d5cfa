// Data exchange between a dialog's fields and its check box, radio groups and edit box.
#include <gtest/gtest.h>

#include "tests/ui/ui_test_support.h"

namespace {

// A test dialog ties four fields to a check box, two radio groups and an edit box through one
// DoDataExchange, and the tests run that exchange both ways. Fields set before Create appear in
// the controls once the dialog exists, and UpdateData(TRUE) copies the controls back into the
// fields. The tests read and click the controls by window messages, so what they see does not pass
// through the exchange.
class ExchangeDlg : public CDialog {
 public:
  ExchangeDlg() : CDialog(IDD_TEST_EXCHANGE) {}
  int checked = 0;
  // Zero-based index of the ticked button in the group; -1 stands for none ticked.
  int groupA = -1;
  int groupB = -1;
  CString text;

  void DoDataExchange(CDataExchange *dx) override {
    DDX_Check(dx, IDC_CHECK, checked);
    DDX_Radio(dx, IDC_GROUP_A, groupA);
    DDX_Radio(dx, IDC_GROUP_B, groupB);
    DDX_Text(dx, IDC_TEXT, text);
  }

  bool Ticked(int id) const {
    return ::SendMessageW(GetDlgItem(id), BM_GETCHECK, 0, 0) == BST_CHECKED;
  }
  // BM_CLICK makes the button act as if the user had pressed it, so the check box flips and a
  // radio button clears the others of its group.
  void Click(int id) { ::SendMessageW(GetDlgItem(id), BM_CLICK, 0, 0); }
};

struct Ticks {
  bool check, a0, a1, a2, b0, b1;
};

struct FieldsToControlsCase {
  int checked, groupA, groupB;
  Ticks want;
};

TEST(DataExchangeTest, FieldsGoIntoTheControlsOnInitDialog) {
  // Index 3 of group A is past its end: it must not tick the first button of group B.
  const FieldsToControlsCase cases[] = {
      {1, 0, 1, {true, true, false, false, false, true}},
      {0, 2, 0, {false, false, false, true, true, false}},
      {1, 3, -1, {true, false, false, false, false, false}},
      {0, -1, -1, {false, false, false, false, false, false}},
  };
  for (const FieldsToControlsCase &c : cases) {
    SCOPED_TRACE(testing::Message() << c.checked << " " << c.groupA << " " << c.groupB);
    ExchangeDlg dlg;
    dlg.checked = c.checked;
    dlg.groupA = c.groupA;
    dlg.groupB = c.groupB;
    dlg.text = L"測定結果 42";
    // The fields are filled before this call because creating the dialog is what copies them into
    // the controls.
    ASSERT_TRUE(dlg.Create(IDD_TEST_EXCHANGE));
    EXPECT_EQ(c.want.check, dlg.Ticked(IDC_CHECK));
    EXPECT_EQ(c.want.a0, dlg.Ticked(IDC_GROUP_A));
    EXPECT_EQ(c.want.a1, dlg.Ticked(IDC_GROUP_A2));
    EXPECT_EQ(c.want.a2, dlg.Ticked(IDC_GROUP_A3));
    EXPECT_EQ(c.want.b0, dlg.Ticked(IDC_GROUP_B));
    EXPECT_EQ(c.want.b1, dlg.Ticked(IDC_GROUP_B2));
    wchar_t shown[32] = {};
    GetWindowTextW(dlg.GetDlgItem(IDC_TEXT), shown, 32);
    EXPECT_STREQ(L"測定結果 42", shown);
    dlg.DestroyWindow();
  }
}

TEST(DataExchangeTest, UpdateDataReadsWhatTheUserChanged) {
  ExchangeDlg dlg;
  dlg.checked = 1;
  dlg.groupA = 0;
  dlg.groupB = -1;
  ASSERT_TRUE(dlg.Create(IDD_TEST_EXCHANGE));

  // From a ticked box and A at 0, the clicks must give checked 0, A at 2 (its third button) and B
  // at 1 (its second).
  dlg.Click(IDC_CHECK);
  dlg.Click(IDC_GROUP_A3);
  dlg.Click(IDC_GROUP_B2);
  SetWindowTextW(dlg.GetDlgItem(IDC_TEXT), L"4990.02K lines/sec");
  EXPECT_TRUE(dlg.UpdateData(TRUE));
  EXPECT_EQ(0, dlg.checked);
  EXPECT_EQ(2, dlg.groupA);
  EXPECT_EQ(1, dlg.groupB);
  EXPECT_TRUE(dlg.text == L"4990.02K lines/sec");

  // With no button of A ticked, A reads -1 even though B, the next group, has one ticked.
  SendMessageW(dlg.GetDlgItem(IDC_GROUP_A3), BM_SETCHECK, BST_UNCHECKED, 0);
  dlg.Click(IDC_GROUP_B);
  dlg.Click(IDC_CHECK);
  SetWindowTextW(dlg.GetDlgItem(IDC_TEXT), L"");
  dlg.UpdateData(TRUE);
  EXPECT_EQ(1, dlg.checked);
  EXPECT_EQ(-1, dlg.groupA);
  EXPECT_EQ(0, dlg.groupB);
  EXPECT_TRUE(dlg.text.IsEmpty());
  dlg.DestroyWindow();
}

}  // namespace
