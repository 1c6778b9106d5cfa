// COptionsDlg: the run options, which step simulates and which interface draws.
#pragma once

#include "ui/ui.h"

class COptionsDlg : public CDialog {
 public:
  explicit COptionsDlg(CWnd *parent = nullptr);

  // The four choices of RunConfig, in its order.
  int physicsOn = 0;
  int graphicsOn = 0;
  int physicsKind = -1;
  int graphicsApi = -1;

  // Exchanges the choices, then enables each radio group as its box and the processor allow.
  void DoDataExchange(CDataExchange *dx) override;
  BOOL OnInitDialog() override;

  const MessageMap *GetMessageMap() const override { return &messageMap; }
  static const MessageMapEntry messageEntries[];
  static const MessageMap messageMap;

 private:
  // Either box: read the choices back, so that its group follows it at once.
  void OnGraphicsOnClicked();
  void OnPhysicsOnClicked();
  void Enable(int id, bool enable);
};
