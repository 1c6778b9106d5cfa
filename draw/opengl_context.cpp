// The window-system half of the OpenGL set-up: pixel format and rendering context through WGL.
#include "draw/opengl_context.h"

#include "draw/opengl_renderer.h"

PIXELFORMATDESCRIPTOR MainWindowPixelFormat() {
  PIXELFORMATDESCRIPTOR pfd = {};
  pfd.nSize = sizeof(PIXELFORMATDESCRIPTOR);
  pfd.nVersion = 1;
  pfd.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
  pfd.iPixelType = PFD_TYPE_RGBA;
  pfd.cColorBits = 24;
  pfd.cDepthBits = 32;
  pfd.iLayerType = PFD_MAIN_PLANE;
  return pfd;
}

void ReleaseOpenGl(HGLRC *glContext) {
  // A later context compiles its own sphere. The list names mean something only in this
  // context, so they are deleted only while it is current.
  ClearShapeListCache(wglGetCurrentContext() == *glContext);
  wglMakeCurrent(nullptr, nullptr);
  wglDeleteContext(*glContext);
  *glContext = nullptr;
}

int InitOpenGl(HDC dc, HWND window, HGLRC *glContext) {
  if (*glContext != nullptr) ReleaseOpenGl(glContext);
  const PIXELFORMATDESCRIPTOR pfd = MainWindowPixelFormat();
  // Neither result decides: a window whose format is already set keeps it, and the context
  // creation below fails when no format fits.
  const int format = ChoosePixelFormat(dc, &pfd);
  SetPixelFormat(dc, format, &pfd);
  *glContext = wglCreateContext(dc);
  if (*glContext == nullptr) return 0;
  // Without a current context every call of the run would draw nothing.
  if (!wglMakeCurrent(dc, *glContext)) return 0;
  RECT client = {};
  GetClientRect(window, &client);
  SetFixedOpenGlState(client.right - client.left, client.bottom - client.top);
  return 1;
}
