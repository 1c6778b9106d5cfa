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
  if (!ReadProgramCommandLine(session.commandLine, session.exitCode)) return FALSE;
  session.plan.choices = session.commandLine.choicesGiven ? &session.commandLine.choices : nullptr;
  session.plan.seconds = session.commandLine.seconds;
  if (!session.commandLine.resultPath.empty()) {
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    session.record = std::make_unique<RunRecord>(session.commandLine.seconds,
                                                 ReadPerformanceCounter, frequency.QuadPart);
    session.plan.unattended = true;
    session.plan.record = session.record.get();
    session.exitCode = ExitResultNotWritten;  // until the result is written
  }
  if (session.commandLine.threads > 1) {
    session.stepWorkers = std::make_unique<StepWorkers>(session.commandLine.threads);
    if (!session.stepWorkers->Started()) {
      const std::string error = session.stepWorkers->StartError();
      session.stepWorkers.reset();
      return FailBeforeRun(error);
    }
  }
  CStrandDlg *dialog = new CStrandDlg(session);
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
  session.exitCode = ExitSetupFailed;
  if (session.plan.unattended) {
    const ResultSource source = {&session.commandLine, session.commandLine.choices, nullptr, false,
                                 nullptr};
    session.outcomeReported = true;
    WriteSetUpFailure(source, std::time(nullptr), utf8Message.c_str());
  } else {
    SayOnStandardError(utf8Message);
    AfxMessageBox(CString(utf8Message.c_str()), MB_OK | MB_ICONSTOP);
  }
  return FALSE;
}

BOOL CStrandApp::OnIdle(LONG count) {
  const BOOL more = CWinApp::OnIdle(count);
  if (!session.mainDialog) return more;
  session.mainDialog->DriveStep();
  return TRUE;
}

int CStrandApp::ExitInstance() {
  session.stepWorkers.reset();  // the workers end here, not while the process is being torn down
  const int loopCode = CWinApp::ExitInstance();
  if (session.plan.unattended && !session.outcomeReported)
    SayOnStandardError("the run ended before its time; no result was written");
  return session.exitCode >= 0 ? session.exitCode : loopCode;
}
