// What the ui tests share: a modeless main window that records how it ends, and a message pump.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "tests/ui/test_resource.h"
#include "ui/ui.h"

// Handles whatever is already queued, without waiting.
inline void PumpPending() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

// Enter and Esc destroy it, as the program's main window does.
class TestMainDlg : public CDialog {
 public:
  TestMainDlg() : CDialog(IDD_TEST_MAIN) {}

  std::vector<std::string> calls;
  bool quitPostedBeforePostNcDestroy = false;

  void OnOK() override {
    calls.push_back("OnOK");
    DestroyWindow();
  }
  void OnCancel() override {
    calls.push_back("OnCancel");
    DestroyWindow();
  }
  void PostNcDestroy() override {
    MSG msg;
    quitPostedBeforePostNcDestroy = PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE);
    calls.push_back("PostNcDestroy");
  }
};
