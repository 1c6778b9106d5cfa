// The status line's letters as bitmaps of our own, for a surface without a text facility of its
// own (the offscreen buffer): the characters of "Step: %d Time: %g / %d ".
#pragma once

#include <cstdint>

constexpr int GlyphWidth = 5;
constexpr int GlyphHeight = 7;
constexpr int GlyphAdvance = 6;

// The glyph's rows top first, bit 4 the leftmost pixel; null for a character without one (it is
// left blank).
const uint8_t *StatusGlyph(char c);
// Draws text in black with its top left at (x, y) of a viewport of width × height pixels, as
// points, leaving the frame's OpenGL state as it was.
void DrawStatusTextOpenGl(int x, int y, const char *text, int length, int width, int height);
