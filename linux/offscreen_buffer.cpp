// EGL's surfaceless platform (Mesa) with a pbuffer: a desktop OpenGL context without a window.
#include "linux/offscreen_buffer.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>

#include <cstdio>

#include "draw/opengl_renderer.h"
#include "linux/status_font.h"

namespace {

std::string EglError(const char *what) {
  char code[16];
  snprintf(code, sizeof code, "0x%04X", unsigned(eglGetError()));
  return std::string(what) + " failed (EGL error " + code + ")";
}

class OffscreenBuffer final : public RunSurface {
 public:
  OffscreenBuffer(int width, int height) : width_(width), height_(height) {}
  ~OffscreenBuffer() override { Release(); }

  bool InitOpenGl(std::string &reason) override {
    Release();
    auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
        eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (!getPlatformDisplay) {
      reason = "EGL has no eglGetPlatformDisplayEXT";
      return false;
    }
    display_ = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    EGLint major = 0, minor = 0;
    if (display_ == EGL_NO_DISPLAY || !eglInitialize(display_, &major, &minor)) {
      reason = EglError("EGL's surfaceless platform");
      display_ = EGL_NO_DISPLAY;
      return false;
    }
    if (!eglBindAPI(EGL_OPENGL_API)) {
      reason = EglError("eglBindAPI(OpenGL)");
      return false;
    }
    // What the Windows program asks of its window, in a buffer: 24 colour bits and depth.
    const EGLint attributes[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE,
                                 EGL_OPENGL_BIT,   EGL_RED_SIZE,    8,
                                 EGL_GREEN_SIZE,   8,               EGL_BLUE_SIZE,
                                 8,                EGL_DEPTH_SIZE,  24,
                                 EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    if (!eglChooseConfig(display_, attributes, &config, 1, &count) || count < 1) {
      reason = "EGL offers no pbuffer with 24 colour and 24 depth bits for OpenGL";
      return false;
    }
    const EGLint size[] = {EGL_WIDTH, width_, EGL_HEIGHT, height_, EGL_NONE};
    surface_ = eglCreatePbufferSurface(display_, config, size);
    if (surface_ == EGL_NO_SURFACE) {
      reason = EglError("eglCreatePbufferSurface");
      return false;
    }
    context_ = eglCreateContext(display_, config, EGL_NO_CONTEXT, nullptr);
    if (context_ == EGL_NO_CONTEXT) {
      reason = EglError("eglCreateContext");
      return false;
    }
    if (!eglMakeCurrent(display_, surface_, surface_, context_)) {
      reason = EglError("eglMakeCurrent");
      return false;
    }
    binding_ = "EGL " + std::to_string(major) + "." + std::to_string(minor) + " (surfaceless)";
    SetFixedOpenGlState(width_, height_);
    return true;
  }

  // A pbuffer has no front buffer to show: the frame stays where it was drawn.
  void PresentFrame() override { eglSwapBuffers(display_, surface_); }

  void DrawStatusText(int x, int y, const char *text, int length, bool) override {
    // Drawn runs only: the status line always goes over a frame here.
    if (context_ == EGL_NO_CONTEXT) return;
    // Not flushed: a flush of its own would cost the software renderer a second pass over the
    // buffer each step (about 1 ms here), where nothing shows it. The next frame's glFinish, or
    // anyone reading the buffer, carries it out.
    DrawStatusTextOpenGl(x, y, text, length, width_, height_);
  }

  bool EndRequested() override { return false; }

  void Release() override {
    if (display_ == EGL_NO_DISPLAY) return;
    if (context_ != EGL_NO_CONTEXT) {
      // The cached sphere's list dies with the context.
      if (eglGetCurrentContext() == context_) ClearShapeListCache(true);
      eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
      eglDestroyContext(display_, context_);
      context_ = EGL_NO_CONTEXT;
    }
    if (surface_ != EGL_NO_SURFACE) eglDestroySurface(display_, surface_);
    surface_ = EGL_NO_SURFACE;
    eglTerminate(display_);
    display_ = EGL_NO_DISPLAY;
  }

  SurfaceFacts Facts() const override { return {width_, height_, "", binding_}; }

 private:
  int width_, height_;
  EGLDisplay display_ = EGL_NO_DISPLAY;
  EGLSurface surface_ = EGL_NO_SURFACE;
  EGLContext context_ = EGL_NO_CONTEXT;
  std::string binding_;
};

}  // namespace

std::unique_ptr<RunSurface> MakeOffscreenBuffer(int width, int height) {
  return std::make_unique<OffscreenBuffer>(width, height);
}
