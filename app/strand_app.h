// CStrandApp: the application object, which turns the message loop's idle time into run steps.
#pragma once

#include <memory>
#include <string>

#include "app/run_session.h"
#include "ui/ui.h"

class CStrandApp : public CWinApp {
 public:
  CStrandApp() : CWinApp(nullptr) {}

  BOOL InitInstance() override;
  // One DriveStep per idle call, for as long as the main window is registered.
  BOOL OnIdle(LONG count) override;
  int ExitInstance() override;

  // The run, handed to the main window, which reports its outcome there.
  RunSession session;

  // A set-up that failed before the run (a worker thread, the main window): the message on the
  // standard error stream, and in the result file or a message box; the program ends with code 3.
  BOOL FailBeforeRun(const std::string &utf8Message);

  const MessageMap *GetMessageMap() const override { return &messageMap; }
  static const MessageMapEntry messageEntries[];
  static const MessageMap messageMap;
};

extern CStrandApp theApp;
