// InitOpenGl through WGL on a real window under Wine, a presented frame, and a second set-up.
#include <windows.h>
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "draw/frame.h"
#include "draw/opengl_context.h"
#include "draw/opengl_renderer.h"
#include "sim/initial_state.h"
#include "sim/strand_store.h"
#include "tests/draw/plain_window.h"
#include "tests/draw/png_writer.h"

namespace {

// The main window's client area under Wine: 200 × 201 dialog units in its 9-point font.
constexpr int ClientWidth = 350;
constexpr int ClientHeight = 327;

// Reads the finished back buffer, then swaps it to the window.
struct SwapToWindow : FrameBackEnds {
  // Four bytes per pixel, 350 × 327 × 4 = 457,800 in all, sized up front because glReadPixels
  // writes into the buffer without knowing its length.
  explicit SwapToWindow(HDC dc) : dc(dc), pixels(size_t(ClientWidth) * ClientHeight * 4) {}
  void PresentOpenGlFrame() override {
    // Read before the swap, since the back buffer's contents are undefined once SwapBuffers has
    // run. A row is 1,400 bytes, a multiple of four, so the default pack alignment adds no
    // padding.
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, ClientWidth, ClientHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    swapped = SwapBuffers(dc);
    ++presented;
  }
  bool BeginDirect3DFrame(double) override { return false; }
  void DrawDirect3DStrands() override {}
  void EndDirect3DFrame(bool, PhaseClock *) override {}
  // Pixels that differ from the white clear colour in red, green or blue; alpha is ignored.
  int NonWhite() const {
    int n = 0;
    for (size_t i = 0; i < pixels.size(); i += 4)
      n += pixels[i] != 255 || pixels[i + 1] != 255 || pixels[i + 2] != 255;
    return n;
  }
  // Row 0 is the bottom one, the order in which glReadPixels delivers them.
  const uint8_t *Pixel(int x, int y) const { return &pixels[(size_t(y) * ClientWidth + x) * 4]; }

  HDC dc;
  std::vector<uint8_t> pixels;
  BOOL swapped = FALSE;
  int presented = 0;
};

TEST(PixelFormatTest, AsksForDoubleBufferedRgbaWithDepthAndNothingElse) {
  const PIXELFORMATDESCRIPTOR pfd = MainWindowPixelFormat();
  EXPECT_EQ(pfd.nSize, 40);
  EXPECT_EQ(pfd.nVersion, 1);
  // 0x25 is PFD_DOUBLEBUFFER (1), PFD_DRAW_TO_WINDOW (4) and PFD_SUPPORT_OPENGL (0x20).
  EXPECT_EQ(pfd.dwFlags, DWORD(0x25));
  EXPECT_EQ(pfd.cColorBits, 24);
  EXPECT_EQ(pfd.cDepthBits, 32);
  // Everything else zero: the RGBA type and the main plane are 0 too.
  PIXELFORMATDESCRIPTOR rest = pfd;
  rest.nSize = rest.nVersion = 0;
  rest.dwFlags = 0;
  rest.cColorBits = rest.cDepthBits = 0;
  const PIXELFORMATDESCRIPTOR zero = {};
  // The structure's fields fill its 40 bytes without padding, so a bytewise comparison sees
  // nothing but fields.
  EXPECT_EQ(std::memcmp(&rest, &zero, sizeof rest), 0);
}

class OpenGlContextTest : public testing::Test {
 protected:
  OpenGlContextTest() : window(ClientWidth, ClientHeight), present(window.dc()) {}
  void SetUp() override {
    ASSERT_NE(window.window(), nullptr);
    ASSERT_NE(window.dc(), nullptr);
    // The same rand() sequence for each test, so that a start state drawn from it repeats.
    std::srand(1);
    BuildInitialState(InitialHeadRadius);
    delete[] headMeshVertices;
    headMeshVertices = nullptr;
  }
  void TearDown() override {
    // Also runs after a failed assertion, when there may be no context. The order matters: the
    // cached lists can be deleted only while their context is current, and the context is released
    // before it is deleted.
    if (glContext != nullptr) {
      EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
      ClearShapeListCache();
      wglMakeCurrent(nullptr, nullptr);
      wglDeleteContext(glContext);
    }
  }
  // Rendering advances spinAngle through the view, so consecutive frames differ in rotation.
  void Frame() {
    RenderFrame(FrameView{0, 1, stepCount++, InitialHeadRadius, spinAngle}, present);
  }

  PlainWindow window;
  SwapToWindow present;
  HGLRC glContext = nullptr;
  int32_t stepCount = 0;
  double spinAngle = 0.0;
};

TEST_F(OpenGlContextTest, SetsUpAWindowAndPresentsTheFirstFrame) {
  ASSERT_EQ(InitOpenGl(window.dc(), window.window(), &glContext), 1);
  ASSERT_NE(glContext, nullptr);
  EXPECT_EQ(wglGetCurrentContext(), glContext);
  EXPECT_EQ(wglGetCurrentDC(), window.dc());
  PIXELFORMATDESCRIPTOR pfd = {};
  // The system picks the nearest format it has, so the one in force is checked for the needed
  // properties, not for equality with the request.
  ASSERT_NE(DescribePixelFormat(window.dc(), GetPixelFormat(window.dc()), sizeof pfd, &pfd), 0);
  const DWORD wanted = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
  EXPECT_EQ(pfd.dwFlags & wanted, wanted);
  EXPECT_EQ(pfd.iPixelType, PFD_TYPE_RGBA);
  EXPECT_GT(pfd.cDepthBits, 0);
  GLint viewport[4];
  glGetIntegerv(GL_VIEWPORT, viewport);
  EXPECT_EQ((std::vector<GLint>(viewport, viewport + 4)),
            (std::vector<GLint>{0, 0, ClientWidth, ClientHeight}));

  Frame();
  EXPECT_EQ(present.presented, 1);
  EXPECT_TRUE(present.swapped);
  png::WriteRgba(KELVANE_ARTEFACT_DIR "/wine-first-frame.png", present.pixels.data(),
                 ClientWidth, ClientHeight, true);
  const uint8_t *corner = present.Pixel(0, 0);
  EXPECT_TRUE(corner[0] == 255 && corner[1] == 255 && corner[2] == 255);
  // Sphere and strands fill about a third of the picture.
  EXPECT_GT(present.NonWhite(), ClientWidth * ClientHeight / 5);
  EXPECT_LT(present.NonWhite(), ClientWidth * ClientHeight / 2);
  EXPECT_NE(shapeListCache.heads[SolidSphereKind], nullptr);
}

TEST_F(OpenGlContextTest, ASecondSetUpReleasesTheFirstContext) {
  ASSERT_EQ(InitOpenGl(window.dc(), window.window(), &glContext), 1);
  Frame();
  const int firstPicture = present.NonWhite();
  const HGLRC first = glContext;
  ASSERT_EQ(InitOpenGl(window.dc(), window.window(), &glContext), 1);
  ASSERT_NE(glContext, nullptr);
  EXPECT_EQ(wglGetCurrentContext(), glContext);
  // A new context may get the old handle's value again; the checks below would then destroy the
  // live context.
  if (glContext != first) {
    // Gone: it can neither be made current nor deleted again.
    EXPECT_FALSE(wglDeleteContext(first));
    EXPECT_FALSE(wglMakeCurrent(window.dc(), first));
    // A failed wglMakeCurrent leaves the thread without a current context, so the new one is bound
    // again before drawing.
    ASSERT_TRUE(wglMakeCurrent(window.dc(), glContext));
  }
  // The sphere's list went with the first context; the next frame compiles it anew.
  EXPECT_EQ(shapeListCache.heads[SolidSphereKind], nullptr);
  // The first frame moved the angle on; from 0 again, the same view is drawn and the pixel counts
  // can be compared.
  spinAngle = 0.0;
  Frame();
  EXPECT_EQ(present.NonWhite(), firstPicture);
  EXPECT_NE(shapeListCache.heads[SolidSphereKind], nullptr);
}

}  // namespace
