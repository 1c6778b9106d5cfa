// The offscreen surface: OpenGL through EGL into a pbuffer, with no X server or display at all.
#pragma once

#include <memory>

#include "linux/run_surface.h"

// A buffer of width × height that the frames are drawn into; nothing shows.
std::unique_ptr<RunSurface> MakeOffscreenBuffer(int width, int height);
