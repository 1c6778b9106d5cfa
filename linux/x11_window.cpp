// Xlib and GLX: the window, its context, its events and the status line drawn over the frame.
#include "linux/x11_window.h"

#include <GL/glx.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "draw/opengl_renderer.h"

namespace {

// The dialog face that the Windows program's window shows where nothing is drawn.
constexpr unsigned long FaceColour = 0xF0F0F0;
constexpr unsigned long WhiteColour = 0xFFFFFF;
// How often the event queue is looked at while steps follow each other.
constexpr long LookIntervalNs = 10 * 1000 * 1000;

// The X errors of a request that may fail (GLX's set-up): noted, not fatal.
int lastXError = 0;
int NoteXError(Display *, XErrorEvent *event) {
  lastXError = event->error_code;
  return 0;
}

// The server gone (ended, or the connection cut): Xlib ends the program after this returns,
// with exit code 1, a run ended before its time.
int SayServerGone(Display *) {
  std::fputs("glkelvane: the X server went away; the run ended before its time\n", stderr);
  return 0;
}

long NowNs() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return long(t.tv_sec) * 1000000000L + t.tv_nsec;
}

class X11Window final : public RunSurface {
 public:
  X11Window(Display *display, int width, int height)
      : display_(display), width_(width), height_(height) {}
  ~X11Window() override { Release(); }

  // The window, mapped, and its GC; with a GLX visual when openGl and the server has GLX.
  void Create(const char *title, bool openGl) {
    const int screen = DefaultScreen(display_);
    int errorBase = 0, eventBase = 0;
    hasGlx_ = glXQueryExtension(display_, &errorBase, &eventBase);
    Visual *visual = DefaultVisual(display_, screen);
    int depth = DefaultDepth(display_, screen);
    Colormap colormap = DefaultColormap(display_, screen);
    if (openGl && hasGlx_) {
      // The Windows program asks for 32 depth bits and takes what comes nearest.
      for (const int depthBits : {32, 24, 16}) {
        int attributes[] = {GLX_RGBA, GLX_DOUBLEBUFFER, GLX_RED_SIZE,   8, GLX_GREEN_SIZE, 8,
                            GLX_BLUE_SIZE, 8, GLX_DEPTH_SIZE, depthBits, None};
        visualInfo_ = glXChooseVisual(display_, screen, attributes);
        if (visualInfo_) break;
      }
      if (visualInfo_) {
        visual = visualInfo_->visual;
        depth = visualInfo_->depth;
        colormap = XCreateColormap(display_, RootWindow(display_, screen), visual, AllocNone);
        ownColormap_ = colormap;
      }
    }
    XSetWindowAttributes set = {};
    set.colormap = colormap;
    set.background_pixel = FaceColour;
    set.border_pixel = 0;
    set.event_mask = KeyPressMask | StructureNotifyMask | ExposureMask;
    window_ = XCreateWindow(display_, RootWindow(display_, screen), 0, 0, unsigned(width_),
                            unsigned(height_), 0, depth, InputOutput, visual,
                            CWColormap | CWBackPixel | CWBorderPixel | CWEventMask, &set);
    // A fixed size, as the Windows program's dialog frame has.
    XSizeHints *hints = XAllocSizeHints();
    hints->flags = PMinSize | PMaxSize;
    hints->min_width = hints->max_width = width_;
    hints->min_height = hints->max_height = height_;
    XSetWMNormalHints(display_, window_, hints);
    XFree(hints);
    XStoreName(display_, window_, title);
    XChangeProperty(display_, window_, XInternAtom(display_, "_NET_WM_NAME", False),
                    XInternAtom(display_, "UTF8_STRING", False), 8, PropModeReplace,
                    reinterpret_cast<const unsigned char *>(title), int(std::strlen(title)));
    deleteWindow_ = XInternAtom(display_, "WM_DELETE_WINDOW", False);
    XSetWMProtocols(display_, window_, &deleteWindow_, 1);
    // The GC's font is the server's default one, as a device context's is the system's.
    gc_ = XCreateGC(display_, window_, 0, nullptr);
    XSetForeground(display_, gc_, BlackPixel(display_, screen));
    if (XFontStruct *font = XQueryFont(display_, XGContextFromGC(gc_))) {
      ascent_ = font->ascent;
      XFreeFontInfo(nullptr, font, 1);
    }
    XMapWindow(display_, window_);
    // The first frame goes to a window that shows.
    for (const long until = NowNs() + 2000L * 1000 * 1000; NowNs() < until;) {
      XEvent event;
      if (XCheckTypedWindowEvent(display_, window_, MapNotify, &event)) break;
      timespec pause = {0, 1000 * 1000};
      nanosleep(&pause, nullptr);
    }
  }

  bool InitOpenGl(std::string &reason) override {
    if (context_) ReleaseContext();
    if (!hasGlx_) {
      reason = std::string("the X server ") + DisplayString(display_) + " has no GLX";
      return false;
    }
    if (!visualInfo_) {
      reason = "GLX offers no double-buffered RGBA visual with 8 bits a colour and a depth buffer";
      return false;
    }
    XSync(display_, False);
    XErrorHandler previous = XSetErrorHandler(NoteXError);
    lastXError = 0;
    context_ = glXCreateContext(display_, visualInfo_, nullptr, True);
    const bool current = context_ && glXMakeCurrent(display_, window_, context_);
    XSync(display_, False);
    XSetErrorHandler(previous);
    if (!context_ || !current || lastXError != 0) {
      reason = !context_ ? "glXCreateContext failed" : "glXMakeCurrent failed";
      return false;
    }
    int major = 0, minor = 0;
    glXQueryVersion(display_, &major, &minor);
    binding_ = "GLX " + std::to_string(major) + "." + std::to_string(minor);
    SetFixedOpenGlState(width_, height_);
    return true;
  }

  void PresentFrame() override { glXSwapBuffers(display_, window_); }

  void DrawStatusText(int x, int y, const char *text, int length, bool transparent) override {
    // The text's cell starts at y, as a device context's text does; X draws on the baseline.
    if (transparent) {
      XDrawString(display_, window_, gc_, x, y + ascent_, text, length);
    } else {
      XSetBackground(display_, gc_, WhiteColour);
      XDrawImageString(display_, window_, gc_, x, y + ascent_, text, length);
    }
    // Drawn now, within the step, as the Windows program's text output is.
    XFlush(display_);
  }

  bool EndRequested() override {
    const long now = NowNs();
    if (now - lastLook_ < LookIntervalNs) return endRequested_;
    lastLook_ = now;
    while (!endRequested_ && XPending(display_) > 0) {
      XEvent event;
      XNextEvent(display_, &event);
      if (event.type == ClientMessage && Atom(event.xclient.data.l[0]) == deleteWindow_)
        endRequested_ = true;
      if (event.type == KeyPress) {
        const KeySym key = XLookupKeysym(&event.xkey, 0);
        endRequested_ = key == XK_Escape || key == XK_Return || key == XK_KP_Enter;
      }
    }
    return endRequested_;
  }

  void Release() override {
    if (!display_) return;
    if (context_) ReleaseContext();
    if (gc_) XFreeGC(display_, gc_);
    if (window_) XDestroyWindow(display_, window_);
    if (ownColormap_) XFreeColormap(display_, ownColormap_);
    if (visualInfo_) XFree(visualInfo_);
    XCloseDisplay(display_);
    display_ = nullptr;
  }

  SurfaceFacts Facts() const override {
    SurfaceFacts facts{width_, height_, "", binding_};
    if (display_)
      facts.xServer = std::string(ServerVendor(display_)) + " " +
                      std::to_string(VendorRelease(display_));
    return facts;
  }

 private:
  void ReleaseContext() {
    // The cached sphere's list dies with the context.
    if (glXGetCurrentContext() == context_) ClearShapeListCache(true);
    glXMakeCurrent(display_, None, nullptr);
    glXDestroyContext(display_, context_);
    context_ = nullptr;
  }

  Display *display_;
  int width_, height_;
  bool hasGlx_ = false;
  XVisualInfo *visualInfo_ = nullptr;
  Colormap ownColormap_ = 0;
  Window window_ = 0;
  GC gc_ = nullptr;
  int ascent_ = 0;
  Atom deleteWindow_ = 0;
  GLXContext context_ = nullptr;
  std::string binding_;
  long lastLook_ = 0;
  bool endRequested_ = false;
};

}  // namespace

std::unique_ptr<RunSurface> OpenX11Window(const char *title, int width, int height, bool openGl,
                                          std::string &reason) {
  const char *name = std::getenv("DISPLAY");
  if (!name || !*name) {
    reason = "no X display (DISPLAY is not set)";
    return nullptr;
  }
  Display *display = XOpenDisplay(name);
  if (!display) {
    reason = std::string("cannot open the X display ") + name;
    return nullptr;
  }
  XSetIOErrorHandler(SayServerGone);
  auto window = std::make_unique<X11Window>(display, width, height);
  window->Create(title, openGl);
  return window;
}
