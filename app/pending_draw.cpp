// Stand-ins while the drawing library is not built: no frame is drawn, OpenGL cannot start.
#include "draw/frame.h"
#include "draw/opengl_context.h"
#include "draw/shading.h"

void RenderFrame(const FrameView &frame, FrameBackEnds &) { frame.spinAngle += SpinIncrement; }
void DrawStrands(const FrameView &, FrameBackEnds &) {}
void ComputeShadingVectors() {}
int InitOpenGl(HDC, HWND, HGLRC *) { return 0; }
