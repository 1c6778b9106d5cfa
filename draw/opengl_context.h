// The window-system half of the OpenGL set-up (Windows only).
#pragma once

#include <windows.h>

// Releases any previous context, sets the pixel format on dc, creates and makes current a
// context, then sets the fixed OpenGL state with the client size of window. 1, or 0 when no
// context could be created or made current (a context made is left in *glContext, for
// ReleaseOpenGl).
int InitOpenGl(HDC dc, HWND window, HGLRC *glContext);
// Empties the shape-list cache, whose lists die with the context, then makes no context current
// and deletes *glContext, which it clears.
void ReleaseOpenGl(HGLRC *glContext);
// The pixel format asked of the main window: double-buffered RGBA with 24 colour and 32 depth
// bits, every other field 0.
PIXELFORMATDESCRIPTOR MainWindowPixelFormat();
