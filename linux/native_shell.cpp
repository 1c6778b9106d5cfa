// The native shell: the run through the portable driver, drawn on a RunSurface.
#include "linux/native_shell.h"

#include <ctime>

#include "run/atomic_file.h"
#include "run/result_file.h"
#include "linux/linux_machine.h"
#include "sim/initial_state.h"
#include "sim/step.h"
#include "sim/strand_store.h"

// Carries a run from its command line to its exit code: Run calls DriveStep again and again, and
// the driver calls back into this shell to set up, simulate, draw and report. Window work is
// passed on to the RunSurface, which may be null. With a result path a record is kept, the
// computation is checked and a file is written; without one the score goes to the output stream.
// DestroyMainWindow sets ended_, which stops the loop, so a report that needs the OpenGL context
// has to come before it.
const char MainWindowTitle[] = "GL Kelvane 1.1 3DN SSE";

NativeShell::NativeShell(NativeRun run) : run_(std::move(run)) {
  const CommandLine &line = *run_.line;
  driverChoices_ = line.choices;
  // The driver is told plain OpenGL, as the surface hides the difference; the command line's own
  // choices stay unchanged for the result file.
  if (driverChoices_.graphicsApi == OffscreenOpenGl) driverChoices_.graphicsApi = OpenGl;
  // There are no dialogs: the choices are the command line's (or its defaults), and the outcome
  // goes to the streams and the file.
  plan_.choices = &driverChoices_;
  plan_.seconds = line.seconds;
  plan_.unattended = true;
  if (!line.resultPath.empty()) {
    // record_ exists just when there is a result path, and TimedRunStarts relies on that.
    record_ = std::make_unique<RunRecord>(line.seconds, run_.counter, run_.frequency);
    plan_.record = record_.get();
  }
  if (line.threads > 1) {
    workers_ = std::make_unique<StepWorkers>(line.threads);
    // A constructor has no exit code to return, so the reason is kept for Run to report before its
    // first step.
    if (!workers_->Started()) {
      startFailure_ = workers_->StartError();
      workers_.reset();
    }
  }
  headRadius = InitialHeadRadius;
  BuildInitialState(headRadius);
}

NativeShell::~NativeShell() {
  if (!ended_) DestroyMainWindow();
  workers_.reset();
  delete[] headMeshVertices;
  headMeshVertices = nullptr;
}

int NativeShell::Run(const volatile std::sig_atomic_t *stop) {
  // Threads the system refused end the program before the run, as a set-up that failed.
  if (!startFailure_.empty()) {
    // InitOpenGl has not run yet, so setUpFailure_ is empty and the message is the thread error
    // alone.
    ReportSetUpFailure(startFailure_.c_str());
    DestroyMainWindow();
    return exitCode_;
  }
  while (!ended_) {
    if ((stop && *stop) || (run_.surface && run_.surface->EndRequested())) {
      Say(run_.line->resultPath.empty() ? "the run ended before its time"
                                        : "the run ended before its time; no result was written");
      // Replaces the exit code whatever it was, so a run that is stopped here counts as ended
      // early.
      exitCode_ = ExitResultNotWritten;
      DestroyMainWindow();
      break;
    }
    ::DriveStep(*this, *this, plan_);
  }
  return exitCode_;
}

void NativeShell::CreateClientDc() { transparent_ = false; }

bool NativeShell::RunOptionsDialog(RunConfig &, int &dialogResult) {
  dialogResult = 1;  // the plan always carries the choices; nothing asks
  return true;
}

int NativeShell::InitOpenGl() {
  // Cleared first, so that a failed attempt can't leave an earlier context marked as current.
  openGlCurrent_ = false;
  if (!run_.surface) {
    setUpFailure_ = run_.surfaceFailure;
    return 0;
  }
  std::string reason;
  if (!run_.surface->InitOpenGl(reason)) {
    setUpFailure_ = reason;
    return 0;
  }
  // ResultOf later reads this to decide whether the OpenGL strings can be asked for.
  openGlCurrent_ = true;
  return 1;
}

int NativeShell::InitDirect3D() {
  setUpFailure_ = "Direct3D is Windows only";
  return 0;
}

bool NativeShell::ShowMessage(const char *utf8Text) {
  Say(utf8Text);
  return true;
}

// The leading :: picks the free function over this method of the same name. The workers pointer is
// null for a run on one thread.
void NativeShell::SimulateStep() { ::SimulateStep(physicsKind, wind, headRadius, workers_.get()); }

// The shell passes itself as the frame's back-ends, through which PresentOpenGlFrame is called
// back.
void NativeShell::RenderFrame(PhaseClock *phases) { ::RenderFrame(Frame(phases), *this); }

// Needs a surface; InitOpenGl refuses a run that has none.
void NativeShell::PresentOpenGlFrame() { run_.surface->PresentFrame(); }

int32_t NativeShell::ReadClock() { return run_.clockMs(); }

void NativeShell::SetStatusBackgroundTransparent() { transparent_ = true; }

// The text is always black; there is no other colour to set.
void NativeShell::SetStatusTextBlack() {}

void NativeShell::DrawStatusText(int x, int y, const char *text, int length) {
  if (run_.surface) run_.surface->DrawStatusText(x, y, text, length, transparent_);
}

bool NativeShell::RunResultsDialog(const char *scoreText) {
  std::fprintf(run_.out, "%s\n", scoreText);
  return true;
}

// May be called more than once, by the driver, by Run and by the destructor; ended_ lets just the
// first call release the surface.
void NativeShell::DestroyMainWindow() {
  if (ended_) return;
  ended_ = true;
  if (run_.surface) run_.surface->Release();
  openGlCurrent_ = false;
}

void NativeShell::Say(const std::string &line) {
  std::fprintf(run_.err, "glkelvane: %s\n", line.c_str());
  std::fflush(run_.err);
}

// Call it before DestroyMainWindow, which clears openGlCurrent_ and so drops the OpenGL strings
// from the record. Without a surface the facts are default ones.
RunResult NativeShell::ResultOf() const {
  RunResult r{};
  r.build = run_.build;
  r.choices = run_.line->choices;
  r.seconds = run_.line->seconds;
  r.threads = run_.line->threads;
  const SurfaceFacts facts = run_.surface ? run_.surface->Facts() : SurfaceFacts{};
  r.machine = ReadLinuxMachineInfo(facts, openGlCurrent_);
  ReadLinuxEnvironment(r.environment);
  return r;
}

bool NativeShell::WriteResult(const RunResult &result) {
  std::string error;
  if (WriteFileAtomically(run_.line->resultPath, ResultJson(result), error)) return true;
  Say(error);
  return false;
}

void NativeShell::ReportResult(const RunScore &score) {
  if (run_.line->resultPath.empty()) {
    // The results dialog's text, where a terminal shows it.
    std::fprintf(run_.out, "%s\n", score.scoreText);
    std::fflush(run_.out);
    exitCode_ = ExitRunDone;
    return;
  }
  const RunChecks checks = CheckRun(runStart_, run_.line->choices, score.steps, wind, headRadius,
                                    run_.readTimes);
  if (checks.validation.verdict == Verdict::Invalid) {
    for (const ValidationCheck &c : checks.validation.checks)
      if (c.verdict == Verdict::Invalid)
        Say(std::string("INVALID: the simulation computed a wrong result: ") + c.detail + " (" +
            c.name + ")");
  }
  RunResult r = ResultOf();
  // r borrows this pointer and the record's, so it must be written before checks goes out of
  // scope.
  r.validation = &checks.validation;
  r.load = checks.load;
  r.date = record_->StartTime();
  r.score = score.score;
  r.scoreText = score.scoreText;
  r.steps = score.steps;
  r.elapsedSeconds = score.seconds;
  r.record = record_.get();
  // A failed write outranks the verdict: an invalid run whose file can't be written exits with
  // ExitResultNotWritten.
  if (!WriteResult(r))
    exitCode_ = ExitResultNotWritten;
  else
    exitCode_ = checks.validation.verdict == Verdict::Invalid ? ExitRunInvalid : ExitRunDone;
}

// Only a run that writes its result checks its computation afterwards.
void NativeShell::TimedRunStarts() {
  if (record_) NoteRunStart(runStart_, physicsOn != 0, run_.readTimes);
}

// Adds the reason kept by InitOpenGl or InitDirect3D to the driver's text. The exit code stays
// ExitSetupFailed even if the result file can't be written, as WriteResult's answer is not used
// here.
void NativeShell::ReportSetUpFailure(const char *utf8Text) {
  exitCode_ = ExitSetupFailed;
  // The Windows program's message, and what this machine lacked.
  const std::string message =
      setUpFailure_.empty() ? std::string(utf8Text) : std::string(utf8Text) + ": " + setUpFailure_;
  Say(message);
  if (run_.line->resultPath.empty()) return;
  RunResult r = ResultOf();
  r.date = std::time(nullptr);
  // Points into message, which lives until the write below is done.
  r.error = message.c_str();
  WriteResult(r);
}
