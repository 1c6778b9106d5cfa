// The one application object: it creates the main window and drives the run from idle time.
#include "app/strand_app.h"

#include <cstring>
#include <ctime>
#include <string>

#include "app/console_text.h"
#include "app/strand_dlg.h"
#include "app/unattended_run.h"
#include "res/resource.h"

CStrandApp theApp;

const MessageMapEntry CStrandApp::messageEntries[] = {
    OnCommand<&CWinApp::OnHelp>(ID_HELP),
};
const MessageMap CStrandApp::messageMap = MakeMessageMap(CWinApp::messageMap, messageEntries);

namespace {

// The system's reason for the last failure, without its closing full stop and line end.
std::string LastErrorText() {
  const DWORD code = GetLastError();
  wchar_t text[256] = L"";
  FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                 text, 256, nullptr);
  std::string message = Utf8(text);
  while (!message.empty() && std::strchr(" .\r\n", message.back())) message.pop_back();
  return "error " + std::to_string(code) + (message.empty() ? "" : ", " + message);
}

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
  if (commandLine.threads > 1) {
    stepWorkers = std::make_unique<StepWorkers>(commandLine.threads);
    if (!stepWorkers->Started()) {
      const std::string error = stepWorkers->StartError();
      stepWorkers.reset();
      return FailBeforeRun(error);
    }
  }
  CStrandDlg *dialog = new CStrandDlg;
  if (!dialog->Create(IDD_MAIN)) {
    // A display that does not answer: the window system makes no window at all. The object is
    // left alone (a window made and destroyed on the way has deleted it already).
    return FailBeforeRun("cannot create the main window: " + LastErrorText() +
                         " (is the display there?)");
  }
  dialog->ShowWindow(SW_SHOW);
  m_pMainWnd = dialog;
  return TRUE;
}

BOOL CStrandApp::FailBeforeRun(const std::string &utf8Message) {
  exitCode = ExitSetupFailed;
  if (plan.unattended) {
    const ResultSource source = {&commandLine, commandLine.choices, nullptr, false, nullptr};
    outcomeReported = true;
    WriteSetUpFailure(source, std::time(nullptr), utf8Message.c_str());
  } else {
    SayOnStandardError(utf8Message);
    AfxMessageBox(CString(utf8Message.c_str()), MB_OK | MB_ICONSTOP);
  }
  return FALSE;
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
