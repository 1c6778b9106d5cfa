// The window-system half of the OpenGL set-up (Windows only).
#pragma once

#include <windows.h>

// Releases any previous context, sets the pixel format on dc, creates and makes current a
// context, then sets the fixed OpenGL state with the client size of window. 1, or 0 when no
// context could be created.
int InitOpenGl(HDC dc, HWND window, HGLRC *glContext);
// The pixel format asked of the main window: double-buffered RGBA with 24 colour and 32 depth
// bits, every other field 0.
PIXELFORMATDESCRIPTOR MainWindowPixelFormat();
