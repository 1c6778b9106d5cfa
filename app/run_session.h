// RunSession: what the application object hands the main window of a run, and where the window
// reports the run's outcome.
#pragma once

#include <memory>

#include "run/command_line.h"
#include "run/run_checks.h"
#include "run/run_driver.h"
#include "run/run_record.h"
#include "sim/step_workers.h"

class CStrandDlg;

// Made by the application object before the main window, which is handed it when created; the
// application object reads the outcome once the message loop has ended.
struct RunSession {
  // What the command line asked for; with no arguments, the run as a user drives it.
  CommandLine commandLine;
  RunPlan plan;
  std::unique_ptr<RunRecord> record;  // an unattended run's measurements
  RunStartNote runStart;              // and what its checks compare with
  // With --threads above 1: the threads that share each step, for the whole run.
  std::unique_ptr<StepWorkers> stepWorkers;
  // The main window while it takes idle steps; it registers and clears itself.
  CStrandDlg *mainDialog = nullptr;
  // The exit code an unattended run decided on; -1 leaves it to the message loop.
  int exitCode = -1;
  bool outcomeReported = false;
};
