// Matrices, material and light of the Direct3D scene; matrices act on row vectors (p · M).
#pragma once

#include "d3d/directx_services.h"

// Degrees to radians as a float product: 0.0174532924 × degrees.
constexpr float RadiansPerDegree = 0.0174532924f;

// Perspective with the vertical field of view f (radians): 0, or E_INVALIDARG with matrix untouched
// when far and near (nearly) coincide or f is (nearly) 0.
HRESULT MakeProjection(D3DMATRIX &matrix, float fieldOfView, float aspect, float nearPlane,
                       float farPlane);
void MakeRotationX(D3DMATRIX &matrix, float angle);
void MakeRotationZ(D3DMATRIX &matrix, float angle);
// product = a · b, summed in double; product may be a or b.
void MultiplyMatrices(D3DMATRIX &product, const D3DMATRIX &a, const D3DMATRIX &b);
// Diffuse and ambient (r, g, b, a), nothing else.
void MakeMaterial(D3DMATERIAL7 &material, float r, float g, float b, float a);
// White diffuse and specular at (x, y, z), pointing the same way, unlimited range.
void MakeLight(D3DLIGHT7 &light, D3DLIGHTTYPE type, float x, float y, float z);
