// A Mesa context that renders natively into a buffer of our own, for tests and benchmarks.
#pragma once

#include <GL/osmesa.h>

#include <cstdint>
#include <vector>

class OffscreenGl {
 public:
  OffscreenGl(int width, int height)
      : width_(width), height_(height), pixels_(size_t(width) * height * 4) {
    context_ = OSMesaCreateContextExt(OSMESA_RGBA, 24, 0, 0, nullptr);
    if (context_ != nullptr)
      current_ = OSMesaMakeCurrent(context_, pixels_.data(), GL_UNSIGNED_BYTE, width, height);
  }
  ~OffscreenGl() {
    if (context_ != nullptr) OSMesaDestroyContext(context_);
  }
  OffscreenGl(const OffscreenGl &) = delete;
  OffscreenGl &operator=(const OffscreenGl &) = delete;

  bool ok() const { return current_ != 0; }
  int width() const { return width_; }
  int height() const { return height_; }
  // RGBA, bottom row first, as OpenGL numbers them; valid after glFinish.
  const uint8_t *Pixel(int x, int y) const { return &pixels_[(size_t(y) * width_ + x) * 4]; }
  const std::vector<uint8_t> &pixels() const { return pixels_; }

 private:
  int width_, height_;
  std::vector<uint8_t> pixels_;
  OSMesaContext context_ = nullptr;
  GLboolean current_ = 0;
};
