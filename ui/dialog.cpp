// Dialogs from templates, their default keys and their data exchange.
#include "ui/dialog.h"

#include "ui/win_app.h"

namespace {

// Binds a dialog template's window to a CDialog and moves data between its controls and its
// fields. Create and DoModal leave the object in creating, StaticDialogProc attaches it at the
// first message, and from then on this table leads to virtual handlers, so a derived OnOK runs
// without an entry of its own. UpdateData picks a direction, which the DDX functions follow.
const MessageMapEntry dialogEntries[] = {
    OnMessage<&CDialog::OnInitDialog>(WM_INITDIALOG),
    OnCommand<&CDialog::OnOK>(IDOK),
    OnCommand<&CDialog::OnCancel>(IDCANCEL),
};

bool IsRadioButton(HWND control) {
  return (SendMessageW(control, WM_GETDLGCODE, 0, 0) & DLGC_RADIOBUTTON) != 0;
}

}  // namespace

const MessageMap CDialog::messageMap = MakeMessageMap(CWnd::messageMap, dialogEntries);

INT_PTR CALLBACK CDialog::StaticDialogProc(HWND window, UINT message, WPARAM wParam,
                                           LPARAM lParam) {
  // The dialog's first message claims the object being created; from then on every message goes
  // through WindowProc and this procedure only tells the dialog manager to do its default.
  if (creating && !FromHandle(window)) {
    CWnd *wnd = creating;
    // Cleared before any handler runs, so a dialog created from within one cannot claim this
    // object.
    creating = nullptr;
    static_cast<CDialog *>(wnd)->Attach(window);
    // Attach redirects only later messages, so a WM_INITDIALOG that comes first is passed on by
    // hand; otherwise OnInitDialog would not run.
    if (message == WM_INITDIALOG) return wnd->WindowProc(message, wParam, lParam);
  }
  return FALSE;
}

BOOL CDialog::Create(UINT templateId, CWnd *parent) {
  templateId_ = templateId;
  parent_ = parent;
  creating = this;
  HWND window = CreateDialogParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(templateId),
                                   parent ? parent->m_hWnd : nullptr, &StaticDialogProc, 0);
  // Keeps a later dialog from attaching to this object when creation failed before any message
  // came.
  creating = nullptr;
  return window != nullptr;
}

INT_PTR CDialog::DoModal() {
  CWnd *owner = parent_ ? parent_ : AfxGetMainWnd();
  creating = this;
  const INT_PTR result =
      DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(templateId_),
                      owner ? owner->m_hWnd : nullptr, &StaticDialogProc, 0);
  creating = nullptr;
  return result;
}

// Win32's EndDialog ends modal dialogs only; a modeless class has to override OnOK and OnCancel to
// destroy its window.
void CDialog::EndDialog(int result) { ::EndDialog(m_hWnd, result); }

BOOL CDialog::UpdateData(BOOL saveAndValidate) {
  CDataExchange dx(this, saveAndValidate);
  DoDataExchange(&dx);
  return TRUE;
}

BOOL CDialog::OnInitDialog() {
  UpdateData(FALSE);
  return TRUE;
}

void CDialog::OnOK() {
  if (!UpdateData(TRUE)) return;
  EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

void DDX_Check(CDataExchange *dx, int id, int &value) {
  HWND control = dx->Control(id);
  if (dx->m_bSaveAndValidate)
    value = int(SendMessageW(control, BM_GETCHECK, 0, 0));
  else
    SendMessageW(control, BM_SETCHECK, WPARAM(value), 0);
}

void DDX_Radio(CDataExchange *dx, int id, int &value) {
  HWND control = dx->Control(id);
  if (dx->m_bSaveAndValidate) value = -1;
  int index = 0;
  for (HWND button = control; button; button = GetWindow(button, GW_HWNDNEXT)) {
    if (button != control && (GetWindowLongW(button, GWL_STYLE) & WS_GROUP)) break;
    // Other controls in the group are skipped without being counted: radio, label, ticked radio
    // gives 1.
    if (!IsRadioButton(button)) continue;
    if (dx->m_bSaveAndValidate) {
      if (value < 0 && SendMessageW(button, BM_GETCHECK, 0, 0) == BST_CHECKED) value = index;
    } else {
      SendMessageW(button, BM_SETCHECK, index == value ? BST_CHECKED : BST_UNCHECKED, 0);
    }
    ++index;
  }
}

void DDX_Text(CDataExchange *dx, int id, CString &value) {
  HWND control = dx->Control(id);
  if (dx->m_bSaveAndValidate) {
    const int length = GetWindowTextLengthW(control);
    // For "abc" length is 3 and the count passed is 4; the terminator lands on the string's own.
    GetWindowTextW(control, value.GetBuffer(length), length + 1);
    value.ReleaseBuffer();
  } else {
    SetWindowTextW(control, value);
  }
}
