// The run options dialog: its exchange and the rules that enable its radio buttons.
#include "app/options_dlg.h"

#include "res/resource.h"
#include "sim/cpu_probe.h"

// Carries the run choices between the dialog's controls and the object's fields, and greys out
// what cannot be chosen. A click on either box goes through UpdateData to the exchange, which
// reads the fields and then sets the buttons from them.
const MessageMapEntry COptionsDlg::messageEntries[] = {
    OnNotification<&COptionsDlg::OnGraphicsOnClicked>(BN_CLICKED, IDC_GRAPHICS_ON),
    OnNotification<&COptionsDlg::OnPhysicsOnClicked>(BN_CLICKED, IDC_PHYSICS_ON),
};
const MessageMap COptionsDlg::messageMap = MakeMessageMap(CDialog::messageMap, messageEntries);

COptionsDlg::COptionsDlg(CWnd *parent) : CDialog(IDD_OPTIONS, parent) {}

void COptionsDlg::Enable(int id, bool enable) { EnableWindow(GetDlgItem(id), enable); }

void COptionsDlg::DoDataExchange(CDataExchange *dx) {
  DDX_Check(dx, IDC_PHYSICS_ON, physicsOn);
  DDX_Check(dx, IDC_GRAPHICS_ON, graphicsOn);
  DDX_Radio(dx, IDC_PHYSICS_REFERENCE, physicsKind);
  DDX_Radio(dx, IDC_GRAPHICS_OPENGL, graphicsApi);
  // This must follow the exchange above, since it tests the value just read. With physics off the
  // processor does not matter, so it is not probed.
  if (physicsOn == 0) {
    Enable(IDC_PHYSICS_REFERENCE, false);
    Enable(IDC_PHYSICS_3DNOW, false);
    Enable(IDC_PHYSICS_SSE, false);
  } else {
    const uint32_t features = ProbeCpuFeatures();
    Enable(IDC_PHYSICS_REFERENCE, true);
    Enable(IDC_PHYSICS_3DNOW, (features & Has3DNow) != 0);
    Enable(IDC_PHYSICS_SSE, (features & HasSse) != 0);
  }
  Enable(IDC_GRAPHICS_OPENGL, graphicsOn != 0);
  Enable(IDC_GRAPHICS_DIRECT3D, graphicsOn != 0);
}

BOOL COptionsDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  const uint32_t features = ProbeCpuFeatures();
  // Only ever disables, so a button already greyed because physics is off stays that way.
  if (!(features & Has3DNow)) Enable(IDC_PHYSICS_3DNOW, false);
  if (!(features & HasSse)) Enable(IDC_PHYSICS_SSE, false);
  // The focus goes to Start, first in the template: Enter runs the choices shown.
  return TRUE;
}

void COptionsDlg::OnGraphicsOnClicked() { UpdateData(TRUE); }

void COptionsDlg::OnPhysicsOnClicked() { UpdateData(TRUE); }
