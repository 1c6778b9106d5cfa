// The one application object: it creates the main window and drives the run from idle time.
#include "app/strand_app.h"

#include "app/strand_dlg.h"
#include "app/unattended_run.h"
#include "res/resource.h"

CStrandApp theApp;

const MessageMapEntry CStrandApp::messageEntries[] = {
    OnCommand<&CWinApp::OnHelp>(ID_HELP),
};
const MessageMap CStrandApp::messageMap = MakeMessageMap(CWinApp::messageMap, messageEntries);

namespace {

int64_t ReadPerformanceCounter() {
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return now.QuadPart;
}

}  // namespace

BOOL CStrandApp::InitInstance() {
  // A mistaken command line ends here, before any window opens.
  if (!ReadProgramCommandLine(commandLine, exitCode)) return FALSE;
  plan.choices = commandLine.choicesGiven ? &commandLine.choices : nullptr;
  plan.seconds = commandLine.seconds;
  if (!commandLine.resultPath.empty()) {
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    record = std::make_unique<RunRecord>(commandLine.seconds, ReadPerformanceCounter,
                                         frequency.QuadPart);
    plan.unattended = true;
    plan.record = record.get();
    exitCode = ExitResultNotWritten;  // until the result is written
  }
  if (commandLine.threads > 1) stepWorkers = std::make_unique<StepWorkers>(commandLine.threads);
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

int CStrandApp::ExitInstance() {
  stepWorkers.reset();  // the workers end here, not while the process is being torn down
  const int loopCode = CWinApp::ExitInstance();
  if (plan.unattended && !outcomeReported)
    SayOnStandardError("the run ended before its time; no result was written");
  return exitCode >= 0 ? exitCode : loopCode;
}
