// The exact OpenGL calls of the set-up and of the first frames, through a recording stand-in.
#include <GL/gl.h>
#include <GL/glu.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <new>

#include "draw/frame.h"
#include "draw/opengl_renderer.h"
#include "draw/phase_clock.h"
#include "sim/initial_state.h"
#include "sim/strand_store.h"
#include "tests/draw/gl_recorder.h"

// Counts the program's allocations, so that a frame can be seen to make none. Not inlined: seen
// through, malloc() and free() behind the operators look mismatched to GCC's warning.
namespace {
long allocations = 0;
}  // namespace
[[gnu::noinline]] void *operator new(size_t size) {
  ++allocations;
  if (void *p = std::malloc(size != 0 ? size : 1)) return p;
  throw std::bad_alloc();
}
// The drawing allocates without exceptions; what it allocates so is freed by the delete below.
[[gnu::noinline]] void *operator new(size_t size, const std::nothrow_t &) noexcept {
  ++allocations;
  return std::malloc(size != 0 ? size : 1);
}
[[gnu::noinline]] void operator delete(void *p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void *p, size_t) noexcept { std::free(p); }

namespace {

using recorder::Call;
using recorder::Fn;

struct RecordedPresent : FrameBackEnds {
  void PresentOpenGlFrame() override { recorder::Record(Fn::Present); }
  bool BeginDirect3DFrame(double) override { return false; }
  void DrawDirect3DStrands() override {}
  void EndDirect3DFrame(bool, PhaseClock *) override {}
};

void ExpectCalls(const std::vector<Call> &want) {
  const std::vector<Call> &got = recorder::calls;
  const size_t n = std::min(got.size(), want.size());
  for (size_t i = 0; i < n; ++i)
    ASSERT_TRUE(got[i] == want[i]) << "call " << i << ": function " << int(got[i].fn) << " ("
                                   << got[i].args[0] << ", " << got[i].args[1] << ", "
                                   << got[i].args[2] << "), wanted " << int(want[i].fn) << " ("
                                   << want[i].args[0] << ", " << want[i].args[1] << ", "
                                   << want[i].args[2] << ")";
  EXPECT_EQ(got.size(), want.size());
}

// Clear, transforms and grey of a frame with the given spin in degrees.
void FrameStart(std::vector<Call> &w, float spinDegrees) {
  w.push_back({Fn::Clear, {GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT}});
  w.push_back({Fn::LoadIdentity, {}});
  w.push_back({Fn::Translatef, {0.0, 1.0, -15.0}});
  w.push_back({Fn::Rotatef, {135.0, 1, 0, 0}});
  w.push_back({Fn::Rotatef, {spinDegrees, 0, 0, 1}});
  w.push_back({Fn::Color3f, {0.8f, 0.8f, 0.8f}});
}

// Root first; each point's own shading vector as its normal, before its vertex.
void Strands(std::vector<Call> &w) {
  for (int r = 0; r < RingCount; ++r)
    for (int k = 0; k < StrandsPerRing; ++k) {
      w.push_back({Fn::Begin, {GL_LINE_STRIP}});
      for (int p = 0; p < PointsPerStrand; ++p) {
        const int i = r * 2000 + p * 100 + k;
        w.push_back({Fn::Normal3f, {shadeX[i], shadeY[i], shadeZ[i]}});
        w.push_back({Fn::Vertex3f, {posX[i], posY[i], posZ[i]}});
      }
      w.push_back({Fn::End, {}});
    }
}

TEST(FrameCallsTest, SetUpIsTheFixedStateInOrder) {
  recorder::calls.clear();
  SetFixedOpenGlState(350, 327);
  ExpectCalls({
      {Fn::ClearColor, {1, 1, 1, 0}},
      {Fn::ClearDepth, {1}},
      {Fn::DepthFunc, {GL_LESS}},
      {Fn::Enable, {GL_DEPTH_TEST}},
      {Fn::MatrixMode, {GL_PROJECTION}},
      {Fn::LoadIdentity, {}},
      {Fn::Perspective, {40, 1, 0.1, 200}},
      {Fn::MatrixMode, {GL_MODELVIEW}},
      {Fn::Lightfv, {GL_LIGHT0, GL_AMBIENT, 0.3f, 0.3f, 0.3f, 1}},
      {Fn::Lightfv, {GL_LIGHT0, GL_DIFFUSE, 0.5f, 0.5f, 0.5f, 1}},
      {Fn::Lightfv, {GL_LIGHT0, GL_POSITION, 100, 100, 100, 1}},
      {Fn::Enable, {GL_LIGHTING}},
      {Fn::Enable, {GL_LIGHT0}},
      {Fn::Enable, {GL_COLOR_MATERIAL}},
      {Fn::Viewport, {0, 0, 350, 327}},
  });
}

TEST(FrameCallsTest, FramesMakeExactlyThePrescribedCalls) {
  std::srand(1);
  BuildInitialState(InitialHeadRadius);
  delete[] headMeshVertices;
  headMeshVertices = nullptr;
  recorder::calls.reserve(250000);
  RecordedPresent present;
  double spin = 0.0;
  const float radius = InitialHeadRadius;

  // Frame 0 compiles the sphere while drawing it, then the strands on fresh vectors.
  recorder::calls.clear();
  RenderFrame(FrameView{0, 0, 0, radius, spin}, present);
  std::vector<Call> want;
  want.reserve(250000);
  FrameStart(want, 0.0f);
  want.push_back({Fn::GenLists, {1}});
  want.push_back({Fn::NewList, {1, GL_COMPILE_AND_EXECUTE}});
  want.push_back({Fn::NewQuadric, {}});
  want.push_back({Fn::QuadricDrawStyle, {GLU_FILL}});
  want.push_back({Fn::QuadricNormals, {GLU_SMOOTH}});
  want.push_back({Fn::Sphere, {1.9600000381469727, 16, 16}});
  want.push_back({Fn::EndList, {}});
  want.push_back({Fn::DeleteQuadric, {}});
  Strands(want);
  want.push_back({Fn::Finish, {}});
  want.push_back({Fn::Present, {}});
  ExpectCalls(want);
  EXPECT_NE(shadeZ[PointIndex(49, 19, 99)], 0.0f) << "frame 0 shades";

  // Frame 1 replays the list; the spin is a hundredth of a radian in degrees; physics is off,
  // so the vectors of frame 0 serve again.
  recorder::calls.clear();
  want.clear();
  const long before = allocations;
  RenderFrame(FrameView{0, 0, 1, radius, spin}, present);
  EXPECT_EQ(allocations, before) << "a replaying frame allocates nothing";
  FrameStart(want, 0.57295793f);
  want.push_back({Fn::CallList, {1}});
  Strands(want);
  want.push_back({Fn::Finish, {}});
  want.push_back({Fn::Present, {}});
  ExpectCalls(want);
  EXPECT_EQ(spin, 0.02);
}

// Where a frame's time goes: a counter that the recorded calls advance by known amounts (each
// drawing call 1 tick, the present 1,000, the shading pass 1,000,000 once its vectors are there)
// lands each amount in its own phase.
// No component of a shading vector (a unit vector, or NaN for a degenerate one) has this value.
constexpr float NotShaded = 1234.0f;
const float *shadingSentinel = nullptr;  // NotShaded until the shading pass has run
int64_t FrameTicks() {
  int64_t ticks = 0;
  for (const Call &call : recorder::calls) ticks += call.fn == Fn::Present ? 1000 : 1;
  if (*shadingSentinel != NotShaded) ticks += 1000000;
  return ticks;
}

TEST(FrameCallsTest, EachPartOfAFrameIsTimedAsItsOwnPhase) {
  std::srand(1);
  BuildInitialState(InitialHeadRadius);
  delete[] headMeshVertices;
  headMeshVertices = nullptr;
  RecordedPresent present;
  double spin = 0.0;
  for (const int32_t step : {0, 1}) {  // the sphere compiled, then replayed
    SCOPED_TRACE(step);
    recorder::calls.clear();
    shadeX[PointCount - 1] = NotShaded;
    shadingSentinel = &shadeX[PointCount - 1];
    PhaseClock clock = {FrameTicks, 0, {}};
    clock.Restart();
    RenderFrame(FrameView{0, 1, step, InitialHeadRadius, spin, &clock}, present);
    const int64_t drawingCalls = int64_t(recorder::calls.size()) - 1;
    ASSERT_GT(drawingCalls, 5 * 20);
    EXPECT_EQ(drawingCalls, clock.total[PhaseDrawing]);
    EXPECT_EQ(1000000, clock.total[PhaseShading]);
    EXPECT_EQ(1000, clock.total[PhasePresent]);
    EXPECT_EQ(0, clock.total[PhaseSimulation]);
    EXPECT_EQ(0, clock.total[PhaseStatus]);
  }
}

// Emptied as its context goes, the cache deletes the sphere's list while that context is current,
// and only then; either way the next sphere (in the next context) compiles a list of its own.
TEST(FrameCallsTest, EmptyingTheCacheDeletesTheSphereListAndTheNextSphereCompilesAgain) {
  for (const bool contextCurrent : {true, false}) {
    SCOPED_TRACE(contextCurrent);
    ClearShapeListCache(false);
    recorder::calls.clear();
    DrawSolidSphere(1.5);
    ASSERT_GE(recorder::calls.size(), 2u);
    ASSERT_EQ(Fn::NewList, recorder::calls[1].fn);
    const double list = recorder::calls[1].args[0];

    recorder::calls.clear();
    ClearShapeListCache(contextCurrent);
    if (contextCurrent)
      ExpectCalls({{Fn::DeleteLists, {list, 1}}});
    else
      ExpectCalls({});
    EXPECT_EQ(0u, FindShapeList(SolidSphereKind, &list, 0)) << "nothing left of any parameters";

    recorder::calls.clear();
    DrawSolidSphere(1.5);
    ASSERT_FALSE(recorder::calls.empty());
    EXPECT_EQ(Fn::GenLists, recorder::calls[0].fn);
  }
}

}  // namespace
