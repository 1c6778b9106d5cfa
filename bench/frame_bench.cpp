// Frames per second of the shading pass alone and of whole OpenGL frames on Mesa off-screen.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "draw/frame.h"
#include "draw/opengl_renderer.h"
#include "draw/shading.h"
#include "sim/initial_state.h"
#include "sim/step.h"
#include "sim/strand_store.h"
#include "tests/draw/offscreen_gl.h"

namespace {

// The main window's client area under Wine: 200 × 201 dialog units in its 9-point font.
constexpr int ClientWidth = 350;
constexpr int ClientHeight = 327;

struct NoPresent : FrameBackEnds {
  void PresentOpenGlFrame() override {}
  bool BeginDirect3DFrame(double) override { return false; }
  void DrawDirect3DStrands() override {}
  void EndDirect3DFrame(bool, PhaseClock *) override {}
};

void Start() {
  std::srand(1);
  BuildInitialState(InitialHeadRadius);
  delete[] headMeshVertices;
  headMeshVertices = nullptr;
}

void Fps(benchmark::State &state) {
  state.counters["fps"] = benchmark::Counter(double(state.iterations()),
                                             benchmark::Counter::kIsRate);
}

void BM_ShadingPass(benchmark::State &state) {
  Start();
  for (auto _ : state) {
    ComputeShadingVectors();
    benchmark::ClobberMemory();
  }
  Fps(state);
}

// The fixed OpenGL state on the off-screen context; false (and the benchmark skipped) without one.
bool ReadyToDraw(benchmark::State &state, const OffscreenGl &gl) {
  if (!gl.ok()) {
    state.SkipWithError("no OSMesa context");
    return false;
  }
  SetFixedOpenGlState(ClientWidth, ClientHeight);
  return true;
}

// The drawing only: the strands as they lie at the start, shaded every frame.
void BM_OpenGlFrame(benchmark::State &state) {
  Start();
  OffscreenGl gl(ClientWidth, ClientHeight);
  if (!ReadyToDraw(state, gl)) return;
  NoPresent backEnds;
  double spin = 0.0;
  int32_t step = 0;
  for (auto _ : state) RenderFrame(FrameView{0, 1, step++, InitialHeadRadius, spin}, backEnds);
  Fps(state);
  ClearShapeListCache();
}

// A benchmark step with drawing: the reference step, the wind, then the frame.
void BM_StepAndOpenGlFrame(benchmark::State &state) {
  Start();
  OffscreenGl gl(ClientWidth, ClientHeight);
  if (!ReadyToDraw(state, gl)) return;
  NoPresent backEnds;
  double spin = 0.0;
  float wind = 0.0f;
  int32_t step = 0;
  for (auto _ : state) {
    SimulateStep(0, wind, InitialHeadRadius);
    RenderFrame(FrameView{0, 1, step++, InitialHeadRadius, spin}, backEnds);
  }
  Fps(state);
  ClearShapeListCache();
}

}  // namespace

BENCHMARK(BM_ShadingPass)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
// Mesa draws on threads of its own: the wall clock is what a frame costs.
BENCHMARK(BM_OpenGlFrame)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_StepAndOpenGlFrame)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
