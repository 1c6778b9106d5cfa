// CResultDlg: the score of the finished run.
#pragma once

#include "ui/ui.h"

class CResultDlg : public CDialog {
 public:
  explicit CResultDlg(CWnd *parent = nullptr);

  CString resultText;  // shown in the edit box

  void DoDataExchange(CDataExchange *dx) override;
};
