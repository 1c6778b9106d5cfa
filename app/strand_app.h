// CStrandApp: the application object, which turns the message loop's idle time into run steps.
#pragma once

#include <memory>
#include <string>

#include "app/command_line.h"
#include "app/run_driver.h"
#include "app/run_record.h"
#include "app/unattended_run.h"
#include "sim/step_workers.h"
#include "ui/ui.h"

class CStrandDlg;

class CStrandApp : public CWinApp {
 public:
  CStrandApp() : CWinApp(nullptr) {}

  // The main window while it takes idle steps; it registers and clears itself.
  CStrandDlg *mainDialog = nullptr;

  BOOL InitInstance() override;
  // One DriveStep per idle call, for as long as the main window is registered.
  BOOL OnIdle(LONG count) override;
  int ExitInstance() override;

  // What the command line asked for; with no arguments, the run as a user drives it.
  CommandLine commandLine;
  RunPlan plan;
  std::unique_ptr<RunRecord> record;  // an unattended run's measurements
  RunStartNote runStart;              // and what its checks compare with
  // With --threads above 1: the threads that share each step, for the whole run.
  std::unique_ptr<StepWorkers> stepWorkers;
  // The exit code an unattended run decided on; -1 leaves it to the message loop.
  int exitCode = -1;
  bool outcomeReported = false;

  // A set-up that failed before the run (a worker thread, the main window): the message on the
  // standard error stream, and in the result file or a message box; the program ends with code 3.
  BOOL FailBeforeRun(const std::string &utf8Message);

  const MessageMap *GetMessageMap() const override { return &messageMap; }
  static const MessageMapEntry messageEntries[];
  static const MessageMap messageMap;
};

extern CStrandApp theApp;
