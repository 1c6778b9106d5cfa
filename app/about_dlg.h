// CAboutDlg: the program's icon, name and version; everything is in its template.
#pragma once

#include "ui/ui.h"

class CAboutDlg : public CDialog {
 public:
  CAboutDlg();
};
