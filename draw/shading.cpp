// The shading pass: per-point unit normals of the sheet each ring of strands forms.
#include "draw/shading.h"

#include <cmath>
#include <cstring>

#include "sim/strand_store.h"

namespace {

// Scratch rows of one layer pair; private to the pass, nothing survives a call.
struct ShadingRows {
  float aX[LayerSize], aY[LayerSize], aZ[LayerSize];  // back along the strand
  float bX[LayerSize], bY[LayerSize], bZ[LayerSize];  // across to the next strand
  float len[LayerSize];                               // squared length, then length
};
ShadingRows rows;

// The vectors of layer p + 1 of one ring from layers p and p + 1 of the positions.
// The shading rows never alias the store, which lets the compiler vectorise the loops.
void ShadeLayerPair(const float *__restrict x0, const float *__restrict y0,
                    const float *__restrict z0, const float *__restrict x1,
                    const float *__restrict y1, const float *__restrict z1,
                    float *__restrict nX, float *__restrict nY, float *__restrict nZ) {
  ShadingRows &w = rows;
  for (int k = 0; k < LayerSize; ++k) {
    w.aX[k] = x0[k] - x1[k];
    w.aY[k] = y0[k] - y1[k];
    w.aZ[k] = z0[k] - z1[k];
  }
  for (int k = 0; k < LayerSize - 1; ++k) {
    w.bX[k] = x1[k + 1] - x1[k];
    w.bY[k] = y1[k + 1] - y1[k];
    w.bZ[k] = z1[k + 1] - z1[k];
  }
  // The ring closes: the last strand's neighbour is the first.
  constexpr int last = LayerSize - 1;
  w.bX[last] = x1[0] - x1[last];
  w.bY[last] = y1[0] - y1[last];
  w.bZ[last] = z1[0] - z1[last];
  for (int k = 0; k < LayerSize; ++k) {
    nX[k] = float(double(w.aY[k]) * w.bZ[k] - double(w.aZ[k]) * w.bY[k]);
    nY[k] = float(double(w.aZ[k]) * w.bX[k] - double(w.aX[k]) * w.bZ[k]);
    nZ[k] = float(double(w.aX[k]) * w.bY[k] - double(w.aY[k]) * w.bX[k]);
  }
  for (int k = 0; k < LayerSize; ++k) w.len[k] = nX[k] * nX[k];
  for (int k = 0; k < LayerSize; ++k) w.len[k] = float(double(nY[k]) * nY[k] + w.len[k]);
  for (int k = 0; k < LayerSize; ++k) w.len[k] = float(double(nZ[k]) * nZ[k] + w.len[k]);
  for (int k = 0; k < LayerSize; ++k) w.len[k] = std::sqrt(w.len[k]);
  // No guard: a zero cross product gives a non-finite vector, which the back-ends draw as is.
  for (int k = 0; k < LayerSize; ++k) {
    nX[k] = nX[k] / w.len[k];
    nY[k] = nY[k] / w.len[k];
    nZ[k] = nZ[k] / w.len[k];
  }
}

}  // namespace

void ComputeShadingVectors(const float *posX, const float *posY, const float *posZ,
                           float *shadeX, float *shadeY, float *shadeZ) {
  for (int r = 0; r < RingCount; ++r) {
    for (int p = 0; p < SegmentsPerStrand; ++p) {
      const int a = PointIndex(r, p, 0);
      const int b = PointIndex(r, p + 1, 0);
      ShadeLayerPair(posX + a, posY + a, posZ + a, posX + b, posY + b, posZ + b, shadeX + b,
                     shadeY + b, shadeZ + b);
    }
    // The root has no segment behind it: it takes the vector of the point after it.
    const int layer0 = PointIndex(r, 0, 0);
    const int layer1 = PointIndex(r, 1, 0);
    std::memcpy(shadeX + layer0, shadeX + layer1, sizeof(float) * LayerSize);
    std::memcpy(shadeY + layer0, shadeY + layer1, sizeof(float) * LayerSize);
    std::memcpy(shadeZ + layer0, shadeZ + layer1, sizeof(float) * LayerSize);
  }
}

void ComputeShadingVectors() {
  ComputeShadingVectors(posX, posY, posZ, shadeX, shadeY, shadeZ);
}
