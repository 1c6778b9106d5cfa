// The matrix, material and light helpers of the Direct3D renderer.
#include "d3d/scene_math.h"

#include <cmath>
#include <cstring>

namespace {

// Relies on D3DMATRIX being sixteen consecutive floats stored row by row. Row and column count
// from 0, so row 2, column 1 is float 9, the field _32.
float Element(const D3DMATRIX &matrix, int row, int column) {
  return (&matrix._11)[row * 4 + column];
}
float &Element(D3DMATRIX &matrix, int row, int column) { return (&matrix._11)[row * 4 + column]; }

void MakeIdentity(D3DMATRIX &matrix) {
  memset(&matrix, 0, sizeof matrix);
  matrix._11 = matrix._22 = matrix._33 = matrix._44 = 1.0f;
}

}  // namespace

// With q = far / (far - near), a depth z becomes q · (z - near) and is then divided by w = z, so
// near lands on 0 and far on 1: for planes 1 and 5, q is 1.25 and z = 5 gives (6.25 - 1.25) / 5 =
// 1. aspect multiplies the x scale, so it is height over width, 0.75 for 640 × 480.
HRESULT MakeProjection(D3DMATRIX &matrix, float fieldOfView, float aspect, float nearPlane,
                       float farPlane) {
  const float depth = farPlane - nearPlane;
  if (std::fabs(static_cast<double>(depth)) < static_cast<double>(0.01f)) return E_INVALIDARG;
  const double half = static_cast<double>(fieldOfView) / 2.0;
  // The sine is a divisor below; it also nears 0 at a full turn, so that angle is refused too.
  if (std::fabs(std::sin(half)) < static_cast<double>(0.01f)) return E_INVALIDARG;
  const float q = farPlane / depth;
  // Held in double until stored, so that _11 is rounded once, from aspect × w.
  const double w = std::cos(half) / std::sin(half);
  memset(&matrix, 0, sizeof matrix);
  matrix._11 = static_cast<float>(static_cast<double>(aspect) * w);
  matrix._22 = static_cast<float>(w);
  matrix._33 = q;
  matrix._34 = 1.0f;
  matrix._43 = -q * nearPlane;
  return 0;
}

// For row vectors the positive sine sits above the diagonal: a quarter turn takes (0, 1, 0) to (0,
// 0, 1).
void MakeRotationX(D3DMATRIX &matrix, float angle) {
  const float c = static_cast<float>(std::cos(static_cast<double>(angle)));
  const float s = static_cast<float>(std::sin(static_cast<double>(angle)));
  MakeIdentity(matrix);
  matrix._22 = c;
  matrix._23 = s;
  matrix._32 = -s;
  matrix._33 = c;
}

void MakeRotationZ(D3DMATRIX &matrix, float angle) {
  const float c = static_cast<float>(std::cos(static_cast<double>(angle)));
  const float s = static_cast<float>(std::sin(static_cast<double>(angle)));
  MakeIdentity(matrix);
  matrix._11 = c;
  matrix._12 = s;
  matrix._21 = -s;
  matrix._22 = c;
}

void MultiplyMatrices(D3DMATRIX &product, const D3DMATRIX &a, const D3DMATRIX &b) {
  D3DMATRIX result;
  for (int row = 0; row < 4; ++row) {
    for (int column = 0; column < 4; ++column) {
      double sum = 0.0;
      for (int k = 0; k < 4; ++k) {
        sum += static_cast<double>(Element(a, row, k)) * static_cast<double>(Element(b, k, column));
      }
      Element(result, row, column) = static_cast<float>(sum);
    }
  }
  product = result;  // a or b may be product itself
}

void MakeMaterial(D3DMATERIAL7 &material, float r, float g, float b, float a) {
  memset(&material, 0, sizeof material);
  material.diffuse.r = r;
  material.diffuse.g = g;
  material.diffuse.b = b;
  material.diffuse.a = a;
  material.ambient = material.diffuse;
}

void MakeLight(D3DLIGHT7 &light, D3DLIGHTTYPE type, float x, float y, float z) {
  memset(&light, 0, sizeof light);
  light.dltType = type;
  light.dcvDiffuse.r = light.dcvDiffuse.g = light.dcvDiffuse.b = 1.0f;
  light.dcvSpecular = light.dcvDiffuse;
  // A point light uses the position and a directional one the direction, so one triple serves
  // either type.
  light.dvPosition.x = light.dvDirection.x = x;
  light.dvPosition.y = light.dvDirection.y = y;
  light.dvPosition.z = light.dvDirection.z = z;
  light.dvRange = D3DLIGHT_RANGE_MAX;
  // Intensity is divided by a0 + a1 · d + a2 · d²; with a1 and a2 left at 0, this 1 keeps it
  // constant over distance and the divisor nonzero.
  light.dvAttenuation0 = 1.0f;
}
