// The windowed surface: a fixed-size X window with OpenGL through GLX and the status line in
// the X server's default font.
#pragma once

#include <memory>
#include <string>

#include "linux/run_surface.h"

// Opens the display (DISPLAY) and maps a window titled title of width × height client pixels;
// openGl: with a visual OpenGL can draw on, where the server has GLX. Null, with the reason,
// when there is no display to open.
std::unique_ptr<RunSurface> OpenX11Window(const char *title, int width, int height, bool openGl,
                                          std::string &reason);
