// The frame sequence both back-ends share: dispatch by graphics interface and the spin.
#pragma once

#include <cstdint>

#include "draw/phase_clock.h"
#include "draw/scene.h"

// Spin added to the scene after every frame.
constexpr double SpinIncrement = 0.01;

// What a frame reads of the run, and the spin angle it advances.
struct FrameView {
  int32_t graphicsApi;  // GraphicsApi; any other value draws nothing
  int32_t physicsOn;
  int32_t stepCount;
  float headRadius;
  double &spinAngle;
  PhaseClock *phases = nullptr;  // the measured run's clock the frame laps, or nullptr
};

// The parts of a frame that belong to the window system or to Direct3D.
class FrameBackEnds {
 public:
  virtual void PresentOpenGlFrame() = 0;  // SwapBuffers on the main window's client DC
  // Clear, transforms, material, BeginScene and the head; true when the scene began.
  virtual bool BeginDirect3DFrame(double spinAngle) = 0;
  virtual void DrawDirect3DStrands() = 0;
  // EndScene, present, recover on loss; laps the drawing and the present on phases (or nullptr).
  virtual void EndDirect3DFrame(bool sceneBegan, PhaseClock *phases) = 0;

 protected:
  ~FrameBackEnds() = default;
};

// One frame through the chosen back-end, then spinAngle += 0.01 whatever was drawn.
void RenderFrame(const FrameView &frame, FrameBackEnds &backEnds);
// The shading vectors when physics is on or on step 0, then the 5,000 strips.
void DrawStrands(const FrameView &frame, FrameBackEnds &backEnds);
