// The portable simulation step, one layer of 100 strands at a time through scratch rows.
#include <cmath>

#include "sim/step.h"
#include "sim/strand_store.h"

namespace {

// Gravity per point index: one unit in the last place below the float nearest 0.0005.
constexpr float Gravity = 0.00049999997f;  // 0x3A03126E

// Scratch rows of one layer; local to each call, so steps over different rings can run at once.
struct ConstraintRows {
  float dX[LayerSize], dY[LayerSize], dZ[LayerSize];
  float len[LayerSize];  // squared length, then length
  float nX[LayerSize], nY[LayerSize], nZ[LayerSize];
  float h[LayerSize];
  float cX[LayerSize], cY[LayerSize], cZ[LayerSize];
};

void ConstrainSegment(ConstraintRows &w, float *x0, float *y0, float *z0, float *x1, float *y1,
                      float *z1) {
  for (int k = 0; k < LayerSize; ++k) {
    w.dX[k] = x0[k] - x1[k];
    w.dY[k] = y0[k] - y1[k];
    w.dZ[k] = z0[k] - z1[k];
  }
  for (int k = 0; k < LayerSize; ++k) w.len[k] = w.dX[k] * w.dX[k];
  for (int k = 0; k < LayerSize; ++k) w.len[k] = float(double(w.dY[k]) * w.dY[k] + w.len[k]);
  for (int k = 0; k < LayerSize; ++k) w.len[k] = float(double(w.dZ[k]) * w.dZ[k] + w.len[k]);
  for (int k = 0; k < LayerSize; ++k) w.len[k] = std::sqrt(w.len[k]);
  for (int k = 0; k < LayerSize; ++k) {
    w.nX[k] = w.dX[k] / w.len[k];
    w.nY[k] = w.dY[k] / w.len[k];
    w.nZ[k] = w.dZ[k] / w.len[k];
  }
  for (int k = 0; k < LayerSize; ++k)
    w.h[k] = float((double(w.len[k]) - RestLength) * double(HalfShare));
  for (int k = 0; k < LayerSize; ++k) {
    w.cX[k] = w.nX[k] * w.h[k];
    w.cY[k] = w.nY[k] * w.h[k];
    w.cZ[k] = w.nZ[k] * w.h[k];
  }
  for (int k = 0; k < LayerSize; ++k) {
    x0[k] -= w.cX[k];
    y0[k] -= w.cY[k];
    z0[k] -= w.cZ[k];
  }
  for (int k = 0; k < LayerSize; ++k) {
    x1[k] += w.cX[k];
    y1[k] += w.cY[k];
    z1[k] += w.cZ[k];
  }
}

void PushOutLayer(float *t, float *x, float *y, float *z, double radius, double radiusSquared) {
  for (int k = 0; k < LayerSize; ++k) t[k] = x[k] * x[k];
  for (int k = 0; k < LayerSize; ++k) t[k] = float(double(y[k]) * y[k] + t[k]);
  for (int k = 0; k < LayerSize; ++k) t[k] = float(double(z[k]) * z[k] + t[k]);
  for (int k = 0; k < LayerSize; ++k) {
    if (t[k] < radiusSquared) {
      const double s = radius / std::sqrt(double(t[k]));
      x[k] = float(x[k] * s);
      y[k] = float(y[k] * s);
      z[k] = float(z[k] * s);
    }
  }
}

}  // namespace

void StepReferenceRings(const StepArguments &a, int firstRing, int endRing) {
  const float *const rootX = a.rootX, *const rootY = a.rootY, *const rootZ = a.rootZ;
  float *const posX = a.posX, *const posY = a.posY, *const posZ = a.posZ;
  float *const prevX = a.prevX, *const prevY = a.prevY, *const prevZ = a.prevZ;
  float *const velX = a.velX, *const velY = a.velY, *const velZ = a.velZ;
  const float windStep = a.windStep, headRadius = a.headRadius;
  const int first = PointIndex(firstRing, 0, 0), end = PointIndex(endRing, 0, 0);
  // Inertia.
  for (int i = first; i < end; ++i) {
    posX[i] += velX[i];
    posY[i] += velY[i];
    posZ[i] += velZ[i];
  }
  // Wind: a positive wind pushes towards -X.
  for (int i = first; i < end; ++i) posX[i] -= windStep;
  // Gravity grows along the strand; point 0 gets -G, undone by the pinning.
  for (int r = firstRing; r < endRing; ++r) {
    for (int p = 0; p < PointsPerStrand; ++p) {
      const double g = (p - 1) * double(Gravity);
      float *z = posZ + PointIndex(r, p, 0);
      for (int k = 0; k < LayerSize; ++k) z[k] = float(z[k] + g);
    }
  }
  // Constraint: one sweep from the root outward, then the roots pinned.
  ConstraintRows rows;
  for (int r = firstRing; r < endRing; ++r) {
    for (int s = 0; s < SegmentsPerStrand; ++s) {
      const int a = PointIndex(r, s, 0);
      const int b = PointIndex(r, s + 1, 0);
      ConstrainSegment(rows, posX + a, posY + a, posZ + a, posX + b, posY + b, posZ + b);
    }
    // Only segment 0 moves layer 0, so pinning once per ring equals pinning after every segment.
    const int layer0 = PointIndex(r, 0, 0);
    const int root = RootIndex(r, 0);
    for (int k = 0; k < LayerSize; ++k) {
      posX[layer0 + k] = rootX[root + k];
      posY[layer0 + k] = rootY[root + k];
      posZ[layer0 + k] = rootZ[root + k];
    }
  }
  // Push-out: points inside the head go back onto its surface along the line from the centre.
  const double radius = headRadius;
  const double radiusSquared = radius * radius;
  float distanceRow[LayerSize];
  for (int i = first; i < end; i += LayerSize)
    PushOutLayer(distanceRow, posX + i, posY + i, posZ + i, radius, radiusSquared);
  // Velocity: this step's displacement.
  for (int i = first; i < end; ++i) {
    velX[i] = posX[i] - prevX[i];
    prevX[i] = posX[i];
    velY[i] = posY[i] - prevY[i];
    prevY[i] = posY[i];
    velZ[i] = posZ[i] - prevZ[i];
    prevZ[i] = posZ[i];
  }
}

void StepReference(KELVANE_STEP_PARAMETERS) {
  StepReferenceRings(KELVANE_STEP_ARGUMENTS, 0, RingCount);
}
