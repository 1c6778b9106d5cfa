// CStrandDlg: the main window, which holds the run, draws on its client area and ends the program
// when it is destroyed.
#pragma once

#include "run/run_driver.h"
#include "app/run_session.h"
#include "run/run_state.h"
#include "draw/frame.h"
#include "ui/ui.h"

class CStrandDlg : public CDialog, public RunState, public RunShell, public FrameBackEnds {
 public:
  // The window reads the run's set-up from session and reports the run's outcome there.
  explicit CStrandDlg(RunSession &session, CWnd *parent = nullptr);
  ~CStrandDlg() override;

  // One run step; the window may be gone (and this object deleted) when it returns.
  void DriveStep();
  void InitStrands();

  // The run's operations, over the portable core.
  void SimulateStep() override;
  void RenderFrame(PhaseClock *phases) override;
  void DrawStrands();
  void ComputeShadingVectors();
  int InitOpenGl() override;
  int InitDirect3D() override;

  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  void PostNcDestroy() override;

  const MessageMap *GetMessageMap() const override { return &messageMap; }
  static const MessageMapEntry messageEntries[];
  static const MessageMap messageMap;

 private:
  RunSession &session_;

  void OnSysCommand(UINT id, LPARAM lParam);
  void OnPaint();
  HCURSOR OnQueryDragIcon();
  void OnClose();

  // What the run driver asks of the window.
  void CreateClientDc() override;
  bool RunOptionsDialog(RunConfig &config, int &dialogResult) override;
  bool ShowMessage(const char *utf8Text) override;
  int32_t ReadClock() override;
  void SetStatusBackgroundTransparent() override;
  void SetStatusTextBlack() override;
  void DrawStatusText(int x, int y, const char *text, int length) override;
  bool RunResultsDialog(const char *scoreText) override;
  void DestroyMainWindow() override;
  void ReportResult(const RunScore &score) override;
  void ReportSetUpFailure(const char *utf8Text) override;
  void TimedRunStarts() override;
  // Runs a nested modal loop; false when the window was destroyed meanwhile, and this object
  // with it (nothing of it may be touched then).
  template <typename ModalLoop>
  bool KeptThrough(ModalLoop modalLoop);
  // The flag of the innermost KeptThrough under way, which the destructor sets.
  bool *destroyedDuringModal_ = nullptr;

  // What a frame asks of the window and of Direct3D.
  void PresentOpenGlFrame() override;
  bool BeginDirect3DFrame(double spinAngle) override;
  void DrawDirect3DStrands() override;
  void EndDirect3DFrame(bool sceneBegan, PhaseClock *phases) override;
  // The run fields a frame reads, and the spin it advances.
  FrameView Frame(PhaseClock *phases) {
    return {graphicsApi, physicsOn, stepCount, headRadius, spinAngle, phases};
  }
};
