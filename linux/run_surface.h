// Where the native program's run draws: an X window, a buffer of its own, or nowhere.
#pragma once

#include <string>

// What the result file says of the surface.
struct SurfaceFacts {
  int width = 0, height = 0;  // the client area, or the buffer; 0 × 0 for none
  std::string xServer;        // vendor and release of the X server; empty without one
  std::string openGlBinding;  // "GLX 1.4", "EGL 1.5 (surfaceless)"; empty before InitOpenGl
};

class RunSurface {
 public:
  virtual ~RunSurface() = default;
  // Makes an OpenGL context current on the surface and sets the fixed state; false with the
  // reason.
  virtual bool InitOpenGl(std::string &reason) = 0;
  // Shows the frame drawn (the buffers swapped); after it, the status line goes over it.
  virtual void PresentFrame() = 0;
  // The status line with its top left at (x, y), black; transparent: no background box.
  virtual void DrawStatusText(int x, int y, const char *text, int length, bool transparent) = 0;
  // Whether the user asked to end the run: the close box, Esc or Enter.
  virtual bool EndRequested() = 0;
  // The context first, then the window: nothing of the surface is used afterwards.
  virtual void Release() = 0;
  virtual SurfaceFacts Facts() const = 0;
};
