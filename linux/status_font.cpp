// A 5 × 7 pixel font of the status line's characters, drawn with glBitmap.
#include "linux/status_font.h"

#include <GL/gl.h>

namespace {

struct Glyph {
  char c;
  const char *rows[GlyphHeight];  // '#' is ink, top row first
};

const Glyph glyphs[] = {
    {'0', {" ### ", "#   #", "#  ##", "# # #", "##  #", "#   #", " ### "}},
    {'1', {"  #  ", " ##  ", "  #  ", "  #  ", "  #  ", "  #  ", " ### "}},
    {'2', {" ### ", "#   #", "    #", "   # ", "  #  ", " #   ", "#####"}},
    {'3', {"#####", "   # ", "  #  ", "   # ", "    #", "#   #", " ### "}},
    {'4', {"   # ", "  ## ", " # # ", "#  # ", "#####", "   # ", "   # "}},
    {'5', {"#####", "#    ", "#### ", "    #", "    #", "#   #", " ### "}},
    {'6', {"  ## ", " #   ", "#    ", "#### ", "#   #", "#   #", " ### "}},
    {'7', {"#####", "    #", "   # ", "  #  ", " #   ", " #   ", " #   "}},
    {'8', {" ### ", "#   #", "#   #", " ### ", "#   #", "#   #", " ### "}},
    {'9', {" ### ", "#   #", "#   #", " ####", "    #", "   # ", " ##  "}},
    {'S', {" ####", "#    ", "#    ", " ### ", "    #", "    #", "#### "}},
    {'T', {"#####", "  #  ", "  #  ", "  #  ", "  #  ", "  #  ", "  #  "}},
    {'t', {" #   ", " #   ", "###  ", " #   ", " #   ", " #  #", "  ## "}},
    {'e', {"     ", "     ", " ### ", "#   #", "#####", "#    ", " ### "}},
    {'p', {"     ", "     ", "#### ", "#   #", "#### ", "#    ", "#    "}},
    {'i', {"  #  ", "     ", " ##  ", "  #  ", "  #  ", "  #  ", " ### "}},
    {'m', {"     ", "     ", "## # ", "# # #", "# # #", "#   #", "#   #"}},
    {':', {"     ", " ##  ", " ##  ", "     ", " ##  ", " ##  ", "     "}},
    {'.', {"     ", "     ", "     ", "     ", "     ", " ##  ", " ##  "}},
    {'/', {"     ", "    #", "   # ", "  #  ", " #   ", "#    ", "     "}},
    {'+', {"     ", "  #  ", "  #  ", "#####", "  #  ", "  #  ", "     "}},
    {'-', {"     ", "     ", "     ", "#####", "     ", "     ", "     "}},
};
constexpr int GlyphCount = sizeof glyphs / sizeof glyphs[0];

// The rows as bits, made once.
struct Bitmaps {
  uint8_t rows[GlyphCount][GlyphHeight];
  Bitmaps() {
    for (int g = 0; g < GlyphCount; ++g)
      for (int r = 0; r < GlyphHeight; ++r) {
        uint8_t bits = 0;
        for (int x = 0; x < GlyphWidth; ++x)
          if (glyphs[g].rows[r][x] == '#') bits |= uint8_t(1u << (GlyphWidth - 1 - x));
        rows[g][r] = bits;
      }
  }
};
const Bitmaps bitmaps;

}  // namespace

const uint8_t *StatusGlyph(char c) {
  for (int g = 0; g < GlyphCount; ++g)
    if (glyphs[g].c == c) return bitmaps.rows[g];
  return nullptr;
}

void DrawStatusTextOpenGl(int x, int y, const char *text, int length, int width, int height) {
  glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT | GL_LIGHTING_BIT | GL_TRANSFORM_BIT | GL_POINT_BIT);
  // With colour material on, the black would become the strands' and the head's material.
  glDisable(GL_COLOR_MATERIAL);
  glDisable(GL_LIGHTING);
  glDisable(GL_DEPTH_TEST);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  // The viewport's pixel grid, y down from the top, as the window's text coordinates run.
  glOrtho(0.0, double(width), double(height), 0.0, -1.0, 1.0);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  glPointSize(1.0f);
  glColor3f(0.0f, 0.0f, 0.0f);
  // Each ink pixel a point at its centre: a few hundred vertices, where a bitmap or a texture
  // would cost a texture upload a frame in a software renderer.
  glBegin(GL_POINTS);
  for (int i = 0; i < length; ++i) {
    const uint8_t *rows = StatusGlyph(text[i]);
    if (!rows) continue;
    for (int r = 0; r < GlyphHeight; ++r)
      for (int px = 0; px < GlyphWidth; ++px)
        if (rows[r] & (1u << (GlyphWidth - 1 - px)))
          glVertex2f(float(x + i * GlyphAdvance + px) + 0.5f, float(y + r) + 0.5f);
  }
  glEnd();
  glPopMatrix();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glPopAttrib();
}
