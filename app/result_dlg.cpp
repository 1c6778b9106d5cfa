// The results dialog: the score text in its edit box.
#include "app/result_dlg.h"

#include "res/resource.h"

CResultDlg::CResultDlg(CWnd *parent) : CDialog(IDD_RESULT, parent) {}

void CResultDlg::DoDataExchange(CDataExchange *dx) {
  DDX_Text(dx, IDC_RESULT_TEXT, resultText);
}
