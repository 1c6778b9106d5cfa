// The main window: its run state, system menu, icon, the run driver's window side, and the
// release of every drawing resource when it goes.
#include "app/strand_dlg.h"

#include <ctime>

#include "app/about_dlg.h"
#include "app/options_dlg.h"
#include "app/result_dlg.h"
#include "app/unattended_run.h"
#include "d3d/direct3d_renderer.h"
#include "d3d/display_framework.h"
#include "draw/opengl_context.h"
#include "draw/shading.h"
#include "res/resource.h"
#include "sim/initial_state.h"
#include "sim/step.h"
#include "sim/strand_store.h"

// Serves as run state, shell and drawing back-end for the run driver, which receives this same
// object for both of its first parameters. Idle time reaches DriveStep once OnInitDialog has
// registered the window in the session, and stops when PostNcDestroy clears that entry and deletes
// the object. KeptThrough guards the driver's modal calls, during which the window may be
// destroyed. The outcome goes back through the session as an exit code and a reported flag.
const MessageMapEntry CStrandDlg::messageEntries[] = {
    OnMessage<&CStrandDlg::OnSysCommand>(WM_SYSCOMMAND),
    OnMessage<&CStrandDlg::OnPaint>(WM_PAINT),
    OnMessage<&CStrandDlg::OnQueryDragIcon>(WM_QUERYDRAGICON),
    OnMessage<&CStrandDlg::OnClose>(WM_CLOSE),
};
const MessageMap CStrandDlg::messageMap = MakeMessageMap(CDialog::messageMap, messageEntries);

// The session is held by reference and must outlive the window.
CStrandDlg::CStrandDlg(RunSession &session, CWnd *parent)
    : CDialog(IDD_MAIN, parent), session_(session) {
  icon = AfxGetApp()->LoadIcon(IDR_MAINFRAME);
}

CStrandDlg::~CStrandDlg() {
  // Closed from inside a nested modal loop: tell its caller, who must not touch this object.
  if (destroyedDuringModal_) *destroyedDuringModal_ = true;
  // The context with the cached sphere's list, which goes with it.
  if (glContext) ReleaseOpenGl(&glContext);
  if (d3dFramework) {
    delete d3dFramework;
    d3dFramework = nullptr;
  }
  if (clientDc) {
    delete clientDc;
    clientDc = nullptr;
  }
  if (headMeshVertices) {
    delete[] headMeshVertices;
    headMeshVertices = nullptr;
  }
}

// The global function is meant; without the leading colons this would call itself. The object may
// be deleted by the time it returns, so nothing may follow that uses a member.
void CStrandDlg::DriveStep() { ::DriveStep(*this, *this, session_.plan); }

void CStrandDlg::InitStrands() {
  // Set first, because the initial state is built around this radius; the later steps use the same
  // field.
  headRadius = InitialHeadRadius;
  BuildInitialState(headRadius);
}

void CStrandDlg::SimulateStep() {
  ::SimulateStep(physicsKind, wind, headRadius, session_.stepWorkers.get());
}

void CStrandDlg::RenderFrame(PhaseClock *phases) { ::RenderFrame(Frame(phases), *this); }

void CStrandDlg::DrawStrands() { ::DrawStrands(Frame(nullptr), *this); }

void CStrandDlg::ComputeShadingVectors() { ::ComputeShadingVectors(); }

// Needs clientDc, so CreateClientDc must have run; StartRun calls it before anything else. The
// context stored here is what the destructor releases.
int CStrandDlg::InitOpenGl() { return ::InitOpenGl(clientDc->GetSafeHdc(), m_hWnd, &glContext); }

int CStrandDlg::InitDirect3D() { return ::InitDirect3D(m_hWnd, &d3dFramework, &d3dDevice); }

BOOL CStrandDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  // FALSE asks for the window's own copy of the system menu, which may be changed.
  if (CMenu *systemMenu = GetSystemMenu(FALSE)) {
    CString aboutItem;
    aboutItem.LoadString(IDS_ABOUTBOX);
    if (!aboutItem.IsEmpty()) {
      systemMenu->AppendMenu(MF_SEPARATOR);
      systemMenu->AppendMenu(MF_STRING, IDM_ABOUTBOX, aboutItem);
    }
  }
  SendMessage(WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
  SendMessage(WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
  InitStrands();
  // From here on OnIdle takes steps, so the strands must already be built.
  session_.mainDialog = this;
  return TRUE;
}

void CStrandDlg::OnSysCommand(UINT id, LPARAM lParam) {
  // Only the low four bits are cleared: 0x10010 is not the About item.
  if ((id & ~UINT(0xF)) == IDM_ABOUTBOX) {
    CAboutDlg about;
    about.DoModal();
    return;
  }
  CDialog::OnSysCommand(id, lParam);
}

void CStrandDlg::OnPaint() {
  if (!IsIconic()) {
    CDialog::OnPaint();
    return;
  }
  // Constructing the paint DC validates the update region; without it Windows would keep sending
  // WM_PAINT.
  CPaintDC dc(this);
  SendMessage(WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc.GetSafeHdc()), 0);
  const int iconWidth = GetSystemMetrics(SM_CXICON);
  const int iconHeight = GetSystemMetrics(SM_CYICON);
  RECT rect;
  GetClientRect(&rect);
  // The added 1 rounds an odd gap up: a 37-pixel client and a 32-pixel icon give (37 - 32 + 1) / 2
  // = 3.
  const int x = (rect.right - rect.left - iconWidth + 1) / 2;
  const int y = (rect.bottom - rect.top - iconHeight + 1) / 2;
  dc.DrawIcon(x, y, icon);
}

HCURSOR CStrandDlg::OnQueryDragIcon() { return icon; }

void CStrandDlg::OnClose() {
  CDialog::OnClose();
  // The window is modeless, so ending the dialog alone would not destroy it. This call leads to
  // PostNcDestroy, and the object is gone when it returns.
  DestroyWindow();
}

void CStrandDlg::OnOK() {
  CDialog::OnOK();
  DestroyWindow();
}

void CStrandDlg::OnCancel() {
  CDialog::OnCancel();
  DestroyWindow();
}

void CStrandDlg::PostNcDestroy() {
  // Cleared before the deletion, so that OnIdle cannot step a deleted window.
  session_.mainDialog = nullptr;
  CDialog::PostNcDestroy();
  // Requires an object made with new, as InitInstance does, and must stay the last statement.
  delete this;
}

void CStrandDlg::CreateClientDc() {
  delete clientDc;
  clientDc = new CClientDC(this);
}

// Runs a modal loop and tells whether this object survived it. The destructor sets the flag that
// destroyedDuringModal_ points to; the flag is a local, so it can still be read when the object is
// gone.
template <typename ModalLoop>
bool CStrandDlg::KeptThrough(ModalLoop modalLoop) {
  bool destroyed = false;
  bool *const outer = destroyedDuringModal_;
  destroyedDuringModal_ = &destroyed;
  modalLoop();
  if (destroyed) {
    // Only locals may be used here. The inner flag had replaced the outer one, so an enclosing
    // KeptThrough learns of the destruction through this line.
    if (outer) *outer = true;
    return false;
  }
  destroyedDuringModal_ = outer;
  return true;
}

bool CStrandDlg::RunOptionsDialog(RunConfig &config, int &dialogResult) {
  COptionsDlg options;
  options.physicsOn = config.physicsOn;
  options.graphicsOn = config.graphicsOn;
  options.physicsKind = config.physicsKind;
  options.graphicsApi = config.graphicsApi;
  const bool kept = KeptThrough([&] { dialogResult = int(options.DoModal()); });
  // Uses only locals and the caller's config, so it holds even when the window was destroyed
  // during the dialog.
  config = {options.physicsOn, options.graphicsOn, options.physicsKind, options.graphicsApi};
  return kept;
}

bool CStrandDlg::ShowMessage(const char *utf8Text) {
  const CString text(utf8Text);
  return KeptThrough([&] { AfxMessageBox(text); });
}

// On Windows clock() counts 1000 ticks a second of elapsed time, which gives the milliseconds the
// driver expects.
int32_t CStrandDlg::ReadClock() { return int32_t(clock()); }

void CStrandDlg::SetStatusBackgroundTransparent() { clientDc->SetBkMode(TRANSPARENT); }

void CStrandDlg::SetStatusTextBlack() { clientDc->SetTextColor(RGB(0, 0, 0)); }

void CStrandDlg::DrawStatusText(int x, int y, const char *text, int length) {
  // The status text is ASCII: widening it needs no conversion call and no allocation.
  wchar_t wide[256];
  // snprintf reports the length it wanted, which can exceed its buffer; this keeps the loop inside
  // both arrays of 256.
  if (length > 255) length = 255;
  for (int i = 0; i < length; ++i) wide[i] = wchar_t(static_cast<unsigned char>(text[i]));
  clientDc->TextOut(x, y, wide, length);
}

bool CStrandDlg::RunResultsDialog(const char *scoreText) {
  CResultDlg results;
  results.resultText = scoreText;
  return KeptThrough([&] { results.DoModal(); });
}

void CStrandDlg::DestroyMainWindow() { DestroyWindow(); }

// Needs an unattended run, since session_.record is dereferenced, and a window that still exists,
// since its handle and drawing objects are passed on.
void CStrandDlg::ReportResult(const RunScore &score) {
  const ResultSource source = {&session_.commandLine,
                               {physicsOn, graphicsOn, physicsKind, graphicsApi}, m_hWnd,
                               glContext != nullptr, d3dFramework};
  // Keeps ExitInstance from saying that the run ended before its time.
  session_.outcomeReported = true;
  const RunChecks checks =
      CheckRun(session_.runStart, source.choices, score.steps, wind, headRadius);
  if (!WriteRunResult(source, *session_.record, score.score, score.scoreText, score.steps,
                      score.seconds, checks))
    session_.exitCode = ExitResultNotWritten;
  else
    session_.exitCode =
        checks.validation.verdict == Verdict::Invalid ? ExitRunInvalid : ExitRunDone;
}

void CStrandDlg::TimedRunStarts() { NoteRunStart(session_.runStart, physicsOn != 0); }

void CStrandDlg::ReportSetUpFailure(const char *utf8Text) {
  const ResultSource source = {&session_.commandLine,
                               {physicsOn, graphicsOn, physicsKind, graphicsApi}, m_hWnd,
                               glContext != nullptr, d3dFramework};
  session_.outcomeReported = true;
  session_.exitCode = ExitSetupFailed;
  // No timed run began, so the present time serves as the date. The exit code stays
  // ExitSetupFailed whatever becomes of the write.
  WriteSetUpFailure(source, std::time(nullptr), utf8Text);
}

// Must be the same device context InitOpenGl was given, as its pixel format belongs to the
// drawing.
void CStrandDlg::PresentOpenGlFrame() { SwapBuffers(clientDc->GetSafeHdc()); }

bool CStrandDlg::BeginDirect3DFrame(double angle) { return ::BeginDirect3DFrame(d3dDevice, angle); }

void CStrandDlg::DrawDirect3DStrands() { DrawStrandsDirect3D(d3dDevice); }

void CStrandDlg::EndDirect3DFrame(bool sceneBegan, PhaseClock *phases) {
  ::EndDirect3DFrame(d3dFramework, d3dDevice, sceneBegan, phases);
}
