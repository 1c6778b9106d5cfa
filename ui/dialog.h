// CDialog, modeless or modal from a dialog template, and the data exchange between its controls
// and its fields.
#pragma once

#include <windows.h>

#include "ui/string.h"
#include "ui/window.h"

class CDialog;

// One exchange between a dialog's controls and its fields, in one direction.
class CDataExchange {
 public:
  CDataExchange(CWnd *dialog, BOOL saveAndValidate)
      : m_bSaveAndValidate(saveAndValidate), m_pDlgWnd(dialog) {}
  // TRUE: controls to fields; FALSE: fields to controls.
  const BOOL m_bSaveAndValidate;
  CWnd *const m_pDlgWnd;
  HWND Control(int id) const { return m_pDlgWnd->GetDlgItem(id); }
};

// A check box: 0 clear, 1 ticked, 2 indeterminate.
void DDX_Check(CDataExchange *dx, int id, int &value);
// The radio buttons from id, which starts a WS_GROUP group, up to the next group: the 0-based
// index of the ticked one, -1 when none is.
void DDX_Radio(CDataExchange *dx, int id, int &value);
void DDX_Text(CDataExchange *dx, int id, CString &value);

class CDialog : public CWnd {
 public:
  explicit CDialog(UINT templateId, CWnd *parent = nullptr)
      : templateId_(templateId), parent_(parent) {}

  // Modeless: creates the window from the template; OnInitDialog runs before this returns.
  BOOL Create(UINT templateId, CWnd *parent = nullptr);
  // Modal, owned by the parent or else the main window, which stays disabled meanwhile. The
  // dialog's nested loop never calls the idle hook. IDOK, IDCANCEL, or -1 when it fails.
  INT_PTR DoModal();
  void EndDialog(int result);

  // TRUE: controls to fields; FALSE: fields to controls. The result is always TRUE.
  BOOL UpdateData(BOOL saveAndValidate = TRUE);

  virtual void DoDataExchange(CDataExchange *) {}
  // Fields into controls; TRUE lets the focus go to the first control that takes it.
  virtual BOOL OnInitDialog();
  // Controls into fields, then the end with IDOK.
  virtual void OnOK();
  virtual void OnCancel();

  const MessageMap *GetMessageMap() const override { return &messageMap; }
  static const MessageMap messageMap;

 private:
  static INT_PTR CALLBACK StaticDialogProc(HWND window, UINT message, WPARAM wParam,
                                           LPARAM lParam);
  UINT templateId_;
  CWnd *parent_;
};
