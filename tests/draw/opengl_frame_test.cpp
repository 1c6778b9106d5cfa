// Frames drawn by real Mesa off-screen: the fixed state, the picture, the sphere's list, the spin.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdlib>
#include <string>
#include <vector>

#include "draw/frame.h"
#include "draw/opengl_renderer.h"
#include "sim/initial_state.h"
#include "sim/strand_store.h"
#include "tests/draw/offscreen_gl.h"
#include "tests/draw/png_writer.h"

// Mesa keeps a few blocks of its own past the end of a context; they are not ours to free.
extern "C" const char *__lsan_default_suppressions() { return "leak:libOSMesa.so\n"; }

namespace {

// The main window's client area under Wine: 200 × 201 dialog units in its 9-point font.
constexpr int ClientWidth = 350;
constexpr int ClientHeight = 327;
constexpr double MatrixTolerance = 1e-5;
constexpr double SphereRadius = 1.9600000381469727;  // 2.0f × 0.98f, as a double

struct Present : FrameBackEnds {
  int presented = 0;
  void PresentOpenGlFrame() override { ++presented; }
  bool BeginDirect3DFrame(double) override { return false; }
  void DrawDirect3DStrands() override {}
  void EndDirect3DFrame(bool, PhaseClock *) override {}
};

bool White(const uint8_t *p) { return p[0] == 255 && p[1] == 255 && p[2] == 255; }
bool Grey(const uint8_t *p) { return p[0] == p[1] && p[1] == p[2]; }

class OpenGlFrameTest : public testing::Test {
 protected:
  OpenGlFrameTest() : gl(ClientWidth, ClientHeight) {}
  void SetUp() override {
    ASSERT_TRUE(gl.ok());
    std::srand(1);
    BuildInitialState(InitialHeadRadius);
    delete[] headMeshVertices;
    headMeshVertices = nullptr;
    for (float *a : {shadeX, shadeY, shadeZ})
      for (int i = 0; i < PointCount; ++i) a[i] = 0.0f;
    SetFixedOpenGlState(ClientWidth, ClientHeight);
  }
  void TearDown() override {
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    ClearShapeListCache();
  }
  void Frame(int32_t stepCount, int32_t physicsOn = 1) {
    RenderFrame(FrameView{0, physicsOn, stepCount, headRadius, spinAngle}, backEnds);
  }
  // The sphere alone, as the frame draws it before its strands.
  void SphereOnly() {
    BeginOpenGlFrame(spinAngle, headRadius);
    glFinish();
  }
  int Count(bool (*test)(const uint8_t *)) const {
    int n = 0;
    for (int y = 0; y < gl.height(); ++y)
      for (int x = 0; x < gl.width(); ++x) n += test(gl.Pixel(x, y));
    return n;
  }

  OffscreenGl gl;
  Present backEnds;
  float headRadius = InitialHeadRadius;
  double spinAngle = 0.0;
};

TEST_F(OpenGlFrameTest, FixedStateIsTheTable) {
  GLfloat v[16];
  glGetFloatv(GL_COLOR_CLEAR_VALUE, v);
  EXPECT_EQ((std::vector<float>(v, v + 4)), (std::vector<float>{1, 1, 1, 0}));
  glGetFloatv(GL_DEPTH_CLEAR_VALUE, v);
  EXPECT_EQ(v[0], 1.0f);
  GLint i[4];
  glGetIntegerv(GL_DEPTH_FUNC, i);
  EXPECT_EQ(i[0], GL_LESS);
  for (GLenum cap : {GL_DEPTH_TEST, GL_LIGHTING, GL_LIGHT0, GL_COLOR_MATERIAL})
    EXPECT_TRUE(glIsEnabled(cap)) << cap;
  EXPECT_FALSE(glIsEnabled(GL_NORMALIZE));
  glGetLightfv(GL_LIGHT0, GL_AMBIENT, v);
  EXPECT_EQ((std::vector<float>(v, v + 4)), (std::vector<float>{0.3f, 0.3f, 0.3f, 1}));
  glGetLightfv(GL_LIGHT0, GL_DIFFUSE, v);
  EXPECT_EQ((std::vector<float>(v, v + 4)), (std::vector<float>{0.5f, 0.5f, 0.5f, 1}));
  // Stored in eye space: the same numbers only if the model-view was the identity then.
  glGetLightfv(GL_LIGHT0, GL_POSITION, v);
  EXPECT_EQ((std::vector<float>(v, v + 4)), (std::vector<float>{100, 100, 100, 1}));
  // gluPerspective(40, 1, 0.1, 200), square whatever the viewport.
  glGetFloatv(GL_PROJECTION_MATRIX, v);
  const double f = 1.0 / std::tan(20.0 * M_PI / 180.0);
  const double want[16] = {f, 0, 0, 0, 0, f, 0, 0, 0, 0, -200.1 / 199.9, -1,
                           0, 0, -2 * 200 * 0.1 / 199.9, 0};
  for (int k = 0; k < 16; ++k) EXPECT_NEAR(v[k], want[k], MatrixTolerance) << k;
  glGetIntegerv(GL_MATRIX_MODE, i);
  EXPECT_EQ(i[0], GL_MODELVIEW);
  glGetIntegerv(GL_VIEWPORT, i);
  EXPECT_EQ((std::vector<int>(i, i + 4)), (std::vector<int>{0, 0, ClientWidth, ClientHeight}));
}

TEST_F(OpenGlFrameTest, FirstFrameShowsALitGreySphereInsideTheStrands) {
  SphereOnly();
  const std::vector<uint8_t> sphere = gl.pixels();
  // The sphere alone: white round it, lit grey in the middle, brighter towards the light.
  int minX = gl.width(), maxX = -1, minY = gl.height(), maxY = -1, darkest = 255, brightest = 0;
  for (int y = 0; y < gl.height(); ++y)
    for (int x = 0; x < gl.width(); ++x) {
      const uint8_t *p = gl.Pixel(x, y);
      if (White(p)) continue;
      ASSERT_TRUE(Grey(p)) << x << "," << y;
      minX = std::min(minX, x), maxX = std::max(maxX, x);
      minY = std::min(minY, y), maxY = std::max(maxY, y);
      darkest = std::min<int>(darkest, p[0]), brightest = std::max<int>(brightest, p[0]);
    }
  // Centred across; raised by the translation of 1 at the distance 15.
  EXPECT_NEAR((minX + maxX) / 2.0, gl.width() / 2.0, 2.0);
  EXPECT_GT((minY + maxY) / 2.0, gl.height() / 2.0 + 5);
  EXPECT_LT(minY, gl.height() / 2);
  EXPECT_NEAR(maxY - minY, 0.36 * gl.height(), 0.02 * gl.height());  // 2 × 1.96 of 2 × 15 tan 20°
  EXPECT_GT(darkest, 60);    // ambient keeps the far side visible
  EXPECT_LT(darkest, 130);
  EXPECT_GT(brightest, 150);
  const uint8_t *upperRight = gl.Pixel((minX + 3 * maxX) / 4, (minY + 3 * maxY) / 4);
  const uint8_t *lowerLeft = gl.Pixel((3 * minX + maxX) / 4, (3 * minY + maxY) / 4);
  EXPECT_GT(upperRight[0], lowerLeft[0] + 20);

  Frame(0);
  png::WriteRgba(KELVANE_ARTEFACT_DIR "/first-frame.png", gl.pixels().data(), gl.width(),
                 gl.height(), true);
  EXPECT_EQ(backEnds.presented, 1);
  EXPECT_EQ(spinAngle, SpinIncrement);
  EXPECT_TRUE(White(gl.Pixel(0, 0)) && White(gl.Pixel(gl.width() - 1, gl.height() - 1)));
  // Strand pixels: where the frame differs from the sphere alone, off the sphere and on it.
  int strandsOff = 0, strandsOn = 0, sphereLeft = 0;
  for (int y = 0; y < gl.height(); ++y)
    for (int x = 0; x < gl.width(); ++x) {
      const uint8_t *p = gl.Pixel(x, y), *s = &sphere[(size_t(y) * gl.width() + x) * 4];
      const bool differs = p[0] != s[0] || p[1] != s[1] || p[2] != s[2];
      if (White(s)) {
        strandsOff += differs;
        if (differs) {
          ASSERT_FALSE(White(p));
        }
      } else {
        strandsOn += differs;
        sphereLeft += !differs;
      }
    }
  EXPECT_GT(strandsOff, 3000);
  EXPECT_GT(strandsOn, 500);
  EXPECT_GT(sphereLeft, 1000) << "the strands must not hide the whole sphere";
  // The strands' cap tilts towards the viewer over the top: the sphere's bottom stays bare.
  const int x = (minX + maxX) / 2, y = minY + (maxY - minY) / 10;
  EXPECT_EQ(0, std::memcmp(gl.Pixel(x, y), &sphere[(size_t(y) * gl.width() + x) * 4], 3));
  EXPECT_FALSE(White(gl.Pixel(x, y)));
}

TEST_F(OpenGlFrameTest, OneSphereListCompiledWhileDrawingThenReplayed) {
  Frame(0);
  const ShapeListEntry *entry = shapeListCache.heads[SolidSphereKind];
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->next, nullptr);
  EXPECT_EQ(entry->count, 1);
  EXPECT_EQ(entry->params[0], SphereRadius);
  for (int kind = 0; kind < ShapeKindCount; ++kind)
    if (kind != SolidSphereKind) {
      EXPECT_EQ(shapeListCache.heads[kind], nullptr) << kind;
    }
  const GLuint list = entry->list;
  EXPECT_TRUE(glIsList(list));
  EXPECT_EQ(FindShapeList(SolidSphereKind, &SphereRadius, 1), list);
  const double other = 1.5;
  EXPECT_EQ(FindShapeList(SolidSphereKind, &other, 1), 0u);

  for (int32_t step = 1; step < 4; ++step) Frame(step);
  EXPECT_EQ(shapeListCache.heads[SolidSphereKind], entry);
  EXPECT_EQ(entry->next, nullptr);
  EXPECT_EQ(spinAngle, 0.0 + SpinIncrement + SpinIncrement + SpinIncrement + SpinIncrement);

  // Empty the list behind the cache's back: a replaying frame then shows no sphere at all.
  SphereOnly();
  EXPECT_GT(ClientWidth * ClientHeight - Count(White), 5000);
  glNewList(list, GL_COMPILE);
  glEndList();
  SphereOnly();
  EXPECT_EQ(Count(White), ClientWidth * ClientHeight);
}

// The model-view the frame leaves: T(0, 1, -15) · Rx(135°) · Rz(spin).
void ExpectModelView(double spinDegrees) {
  GLfloat m[16];
  glGetFloatv(GL_MODELVIEW_MATRIX, m);
  const double t = 135.0 * M_PI / 180.0, s = spinDegrees * M_PI / 180.0;
  const double ct = std::cos(t), st = std::sin(t), cs = std::cos(s), ss = std::sin(s);
  // Column-major: column j holds the image of axis j.
  const double want[16] = {cs, ct * ss, st * ss, 0, -ss, ct * cs, st * cs, 0,
                           0,  -st,     ct,      0, 0,   1,       -15,     1};
  for (int k = 0; k < 16; ++k) EXPECT_NEAR(m[k], want[k], MatrixTolerance) << k;
}

TEST_F(OpenGlFrameTest, FrameZeroHasNoSpinAndFrameOneTurnsByAHundredthRadian) {
  Frame(0);
  ExpectModelView(0.0);
  EXPECT_EQ(spinAngle, 0.01);
  Frame(1);
  ExpectModelView(0.01 * 180.0 / 3.1415920257568359375);
  EXPECT_EQ(spinAngle, 0.02);
}

TEST(OpenGlSpinTest, DegreesUseTheSinglePrecisionPiPrime) {
  EXPECT_EQ(OpenGlSpinDegrees(0.0), 0.0f);
  // After 100 earlier frames the angle has gathered the rounding of 100 additions of 0.01.
  double spin = 0.0;
  for (int frame = 0; frame < 100; ++frame) spin += SpinIncrement;
  EXPECT_EQ(spin, 1.0000000000000007);
  EXPECT_EQ(OpenGlSpinDegrees(spin), 57.29579f);
  // The float nearest pi would give 5729.5776.
  EXPECT_EQ(OpenGlSpinDegrees(100.0), 5729.5791f);
}

}  // namespace
