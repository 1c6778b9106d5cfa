// The one application object: it creates the main window and drives the run from idle time.
#include "app/strand_app.h"

#include "app/strand_dlg.h"
#include "res/resource.h"

CStrandApp theApp;

const MessageMapEntry CStrandApp::messageEntries[] = {
    OnCommand<&CWinApp::OnHelp>(ID_HELP),
};
const MessageMap CStrandApp::messageMap = MakeMessageMap(CWinApp::messageMap, messageEntries);

BOOL CStrandApp::InitInstance() {
  CStrandDlg *dialog = new CStrandDlg;
  dialog->Create(IDD_MAIN);
  dialog->ShowWindow(SW_SHOW);
  m_pMainWnd = dialog;
  return TRUE;
}

BOOL CStrandApp::OnIdle(LONG count) {
  const BOOL more = CWinApp::OnIdle(count);
  if (!mainDialog) return more;
  mainDialog->DriveStep();
  return TRUE;
}
