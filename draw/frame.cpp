// The frame sequence: dispatch to the chosen back-end, the shading pass and the spin.
#include "draw/frame.h"

#include "draw/opengl_renderer.h"
#include "draw/shading.h"

void RenderFrame(const FrameView &frame, FrameBackEnds &backEnds) {
  if (frame.graphicsApi == OpenGl) {
    BeginOpenGlFrame(frame.spinAngle, frame.headRadius);
    DrawStrands(frame, backEnds);
    FinishOpenGlFrame();
    LapPhase(frame.phases, PhaseDrawing);
    backEnds.PresentOpenGlFrame();
    LapPhase(frame.phases, PhasePresent);
  } else if (frame.graphicsApi == Direct3D) {
    const bool began = backEnds.BeginDirect3DFrame(frame.spinAngle);
    if (began) DrawStrands(frame, backEnds);
    backEnds.EndDirect3DFrame(began, frame.phases);
  }
  frame.spinAngle += SpinIncrement;
}

void DrawStrands(const FrameView &frame, FrameBackEnds &backEnds) {
  // With physics off the positions never move, so the first frame's vectors serve the run.
  if (frame.physicsOn != 0 || frame.stepCount == 0) {
    LapPhase(frame.phases, PhaseDrawing);
    ComputeShadingVectors();
    LapPhase(frame.phases, PhaseShading);
  }
  if (frame.graphicsApi == OpenGl)
    DrawStrandsOpenGl();
  else if (frame.graphicsApi == Direct3D)
    backEnds.DrawDirect3DStrands();
}
