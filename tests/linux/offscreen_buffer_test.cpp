// The offscreen surface on Mesa through EGL, with no display: the shell's frames and status line
// land in the buffer, and the status line leaves the frame's OpenGL state as it found it.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "linux/native_shell.h"
#include "linux/offscreen_buffer.h"
#include "linux/status_font.h"
#include "tests/draw/png_writer.h"

namespace {

// The buffer as it was after the status line of one step, and that line.
struct Capture {
  int atStep = 0, seen = 0;
  std::vector<uint8_t> pixels;
  std::string text;
};

// The offscreen buffer, read back after the status line of the chosen step.
class Capturing final : public RunSurface {
 public:
  Capturing(std::unique_ptr<RunSurface> real, Capture &capture)
      : real_(std::move(real)), capture_(capture) {}
  bool InitOpenGl(std::string &reason) override { return real_->InitOpenGl(reason); }
  void PresentFrame() override { real_->PresentFrame(); }
  void DrawStatusText(int x, int y, const char *text, int length, bool transparent) override {
    real_->DrawStatusText(x, y, text, length, transparent);
    if (capture_.seen++ != capture_.atStep) return;
    capture_.text.assign(text, size_t(length));
    capture_.pixels.resize(size_t(ClientWidth) * ClientHeight * 4);
    glReadPixels(0, 0, ClientWidth, ClientHeight, GL_RGBA, GL_UNSIGNED_BYTE,
                 capture_.pixels.data());
  }
  bool EndRequested() override { return real_->EndRequested(); }
  void Release() override { real_->Release(); }
  SurfaceFacts Facts() const override { return real_->Facts(); }

 private:
  std::unique_ptr<RunSurface> real_;
  Capture &capture_;
};

int32_t clockMs = 0;
int32_t FakeClock() { return clockMs += 40; }
int64_t ticks = 0;
int64_t FakeCounter() { return ++ticks; }

// Pixel (x, y) counted from the top left, as the window's coordinates run.
const uint8_t *At(const std::vector<uint8_t> &rgba, int x, int y) {
  return &rgba[(size_t(ClientHeight - 1 - y) * ClientWidth + x) * 4];
}
bool White(const uint8_t *p) { return p[0] == 255 && p[1] == 255 && p[2] == 255; }
bool Black(const uint8_t *p) { return p[0] == 0 && p[1] == 0 && p[2] == 0; }

TEST(OffscreenBufferTest, TheShellsFramesAndStatusLineLandInTheBuffer) {
  CommandLine line;
  ASSERT_EQ(int(CommandLineOutcome::Run),
            int(ParseCommandLine({"--graphics", "offscreen", "--seconds", "1"}, line, 1,
                                 ProgramKind::Linux)
                    .outcome));
  Capture capture;
  capture.atStep = 12;
  std::FILE *out = std::tmpfile();
  {
    NativeRun run{&line,
                  std::make_unique<Capturing>(MakeOffscreenBuffer(ClientWidth, ClientHeight),
                                              capture),
                  "", FakeClock, FakeCounter, 1000, nullptr, "linux64", out, stderr};
    NativeShell shell(std::move(run));
    ASSERT_EQ(0, shell.Run(nullptr));
  }
  std::fclose(out);
  ASSERT_EQ("Step: 12 Time: 0.52 / 1 ", capture.text);
  const std::vector<uint8_t> &rgba = capture.pixels;
  png::WriteRgba(KELVANE_ARTEFACT_DIR "/offscreen-step-12.png", rgba.data(), ClientWidth,
                 ClientHeight, true);

  // The scene: white round it, the grey head a little above the middle, strands all about.
  EXPECT_TRUE(White(At(rgba, ClientWidth - 5, 5)));
  EXPECT_TRUE(White(At(rgba, 5, ClientHeight - 5)));
  const uint8_t *head = At(rgba, ClientWidth / 2, ClientHeight / 2 - ClientHeight * 9 / 100);
  EXPECT_FALSE(White(head));
  EXPECT_LT(std::abs(int(head[0]) - int(head[2])), 8) << "grey";
  // Lit: the ambient light alone keeps it above black.
  EXPECT_GT(head[0], 40);
  int drawn = 0;
  for (int y = 30; y < ClientHeight; ++y)
    for (int x = 0; x < ClientWidth; ++x) drawn += !White(At(rgba, x, y));
  EXPECT_GT(drawn, ClientWidth * ClientHeight / 10);

  // The status line: each character's glyph in black at its place from (10, 10), the rest of its
  // cell white, nothing black above or beside the line.
  for (size_t i = 0; i < capture.text.size(); ++i) {
    const uint8_t *rows = StatusGlyph(capture.text[i]);
    if (capture.text[i] != ' ') {
      ASSERT_NE(nullptr, rows) << "no glyph for '" << capture.text[i] << "'";
    }
    for (int r = 0; r < GlyphHeight; ++r)
      for (int px = 0; px < GlyphAdvance; ++px) {
        const bool ink = rows && px < GlyphWidth && (rows[r] & (1u << (GlyphWidth - 1 - px)));
        const uint8_t *p = At(rgba, 10 + int(i) * GlyphAdvance + px, 10 + r);
        EXPECT_TRUE(ink ? Black(p) : White(p))
            << "'" << capture.text[i] << "' row " << r << " column " << px;
      }
  }
  for (int x = 0; x < 200; ++x) {
    EXPECT_FALSE(Black(At(rgba, x, 9))) << x;
    EXPECT_FALSE(Black(At(rgba, x, 10 + GlyphHeight))) << x;
  }
  for (int y = 10; y < 10 + GlyphHeight; ++y) EXPECT_FALSE(Black(At(rgba, 9, y))) << y;
}

// What the next frame relies on: lighting, depth test, the colour material and the material it
// set, the projection and the model-view selected; the status line restores them all.
TEST(OffscreenBufferTest, TheStatusLineLeavesTheFramesStateAsItWas) {
  struct State {
    GLboolean enabled[4];
    GLint matrixMode;
    GLfloat projection[16], colour[4], diffuse[4];
    bool operator==(const State &o) const {
      for (int i = 0; i < 4; ++i)
        if (enabled[i] != o.enabled[i] || colour[i] != o.colour[i] || diffuse[i] != o.diffuse[i])
          return false;
      for (int i = 0; i < 16; ++i)
        if (projection[i] != o.projection[i]) return false;
      return matrixMode == o.matrixMode;
    }
  };
  const auto read = [] {
    State s{};
    const GLenum caps[4] = {GL_LIGHTING, GL_DEPTH_TEST, GL_LIGHT0, GL_COLOR_MATERIAL};
    for (int i = 0; i < 4; ++i) s.enabled[i] = glIsEnabled(caps[i]);
    glGetIntegerv(GL_MATRIX_MODE, &s.matrixMode);
    glGetFloatv(GL_PROJECTION_MATRIX, s.projection);
    glGetFloatv(GL_CURRENT_COLOR, s.colour);
    glGetMaterialfv(GL_FRONT, GL_DIFFUSE, s.diffuse);
    return s;
  };
  std::unique_ptr<RunSurface> buffer = MakeOffscreenBuffer(ClientWidth, ClientHeight);
  // Twice: a buffer's context can be made again after its release.
  for (int round = 0; round < 2; ++round) {
    std::string reason;
    ASSERT_TRUE(buffer->InitOpenGl(reason)) << reason;
    glColor3f(0.8f, 0.8f, 0.8f);
    const State before = read();
    EXPECT_TRUE(before.enabled[0] && before.enabled[1] && before.enabled[2] && before.enabled[3]);
    buffer->DrawStatusText(10, 10, "Step: 0 Time: 0.015 / 100 ", 26, true);
    EXPECT_TRUE(read() == before);
    EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
    const SurfaceFacts facts = buffer->Facts();
    EXPECT_EQ(ClientWidth, facts.width);
    EXPECT_EQ("", facts.xServer);
    EXPECT_EQ(0u, facts.openGlBinding.find("EGL ")) << facts.openGlBinding;
    buffer->Release();
  }
}

}  // namespace
