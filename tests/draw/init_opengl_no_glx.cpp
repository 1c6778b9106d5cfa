// Calls InitOpenGl on a plain window; succeeds when set-up reports failure and keeps no context.
#include <windows.h>

#include <cstdio>

#include "draw/opengl_context.h"
#include "tests/draw/plain_window.h"

int main() {
  PlainWindow window(350, 327);
  if (window.dc() == nullptr) {
    std::puts("no window");
    return 2;
  }
  HGLRC glContext = nullptr;
  const int result = InitOpenGl(window.dc(), window.window(), &glContext);
  std::printf("InitOpenGl returned %d, context %p\n", result, static_cast<void *>(glContext));
  return result == 0 && glContext == nullptr ? 0 : 1;
}
