// A stand-in for the OpenGL and GLU entry points the drawing uses, recording every call in order.
#pragma once

#include <vector>

namespace recorder {

enum class Fn {
  ClearColor, ClearDepth, DepthFunc, Enable, MatrixMode, LoadIdentity, Lightfv, Viewport, Clear,
  Translatef, Rotatef, Color3f, Begin, Normal3f, Vertex3f, End, Finish, GenLists, NewList,
  EndList, CallList, DeleteLists, Perspective, NewQuadric, QuadricDrawStyle, QuadricNormals,
  Sphere, DeleteQuadric, Present
};

struct Call {
  Fn fn;
  double args[6];  // in call order; floats widen exactly, the quadric is left out
  bool operator==(const Call &o) const {
    if (fn != o.fn) return false;
    for (int i = 0; i < 6; ++i)
      if (args[i] != o.args[i]) return false;
    return true;
  }
};

// Every call since the last clear.
extern std::vector<Call> calls;
void Record(Fn fn, double a = 0, double b = 0, double c = 0, double d = 0, double e = 0,
            double f = 0);

}  // namespace recorder
