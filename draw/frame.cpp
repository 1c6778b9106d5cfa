// The frame sequence: dispatch to the chosen back-end, the shading pass and the spin.
#include "draw/frame.h"

#include "draw/opengl_renderer.h"
#include "draw/shading.h"

namespace {

constexpr int32_t OpenGlApi = 0;
constexpr int32_t Direct3DApi = 1;

}  // namespace

void RenderFrame(const FrameView &frame, FrameBackEnds &backEnds) {
  if (frame.graphicsApi == OpenGlApi) {
    BeginOpenGlFrame(frame.spinAngle, frame.headRadius);
    DrawStrands(frame, backEnds);
    FinishOpenGlFrame();
    backEnds.PresentOpenGlFrame();
  } else if (frame.graphicsApi == Direct3DApi) {
    const bool began = backEnds.BeginDirect3DFrame(frame.spinAngle);
    if (began) DrawStrands(frame, backEnds);
    backEnds.EndDirect3DFrame(began);
  }
  frame.spinAngle += SpinIncrement;
}

void DrawStrands(const FrameView &frame, FrameBackEnds &backEnds) {
  // With physics off the positions never move, so the first frame's vectors serve the run.
  if (frame.physicsOn != 0 || frame.stepCount == 0) ComputeShadingVectors();
  if (frame.graphicsApi == OpenGlApi)
    DrawStrandsOpenGl();
  else if (frame.graphicsApi == Direct3DApi)
    backEnds.DrawDirect3DStrands();
}
