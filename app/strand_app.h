// CStrandApp: the application object, which turns the message loop's idle time into run steps.
#pragma once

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

  const MessageMap *GetMessageMap() const override { return &messageMap; }
  static const MessageMapEntry messageEntries[];
  static const MessageMap messageMap;
};

extern CStrandApp theApp;
