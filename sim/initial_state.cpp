// Roots on 50 rings around the -Z pole with a small jitter, straight strands, and the head mesh.
#include "sim/initial_state.h"

#include <cmath>
#include <cstdlib>

namespace {

// Not the float nearest pi (0x40490FDB): the angles of the rings and strands use this one.
constexpr float PiPrime = 3.141592f;  // bits 0x40490FD8
constexpr double RingAngleStep = 1.0 / 204;
constexpr double RingPhaseStep = 0.02;   // strand spacings ring r is turned by, per ring
constexpr double StrandAngleStep = 0.02; // a strand spacing, in units of pi'
// Keeps ring 0 off the pole: c is -0.999 there rather than -1, so rho is about 0.089 at R = 2
// instead of 0, which would put all its strands on one point.
constexpr double RingHeightOffset = 0.001;
constexpr float JitterUnit = 0.0001f;
constexpr float JitterScale = 0.1f;
constexpr double PointSpacing = 0.1;

// One rand() draw per call, giving an offset from 0 to just under 0.1; it is never negative, so
// roots shift only towards +X, +Y and +Z.
double JitterOffset() {
  const int j = std::rand() % 10000;
  return j * double(JitterUnit) * double(JitterScale);
}

}  // namespace

void BuildInitialState(float headRadius) {
  const double R = headRadius;
  for (int r = 0; r < RingCount; ++r) {
    const double theta = (double(PiPrime) * r) * RingAngleStep;
    const double c = RingHeightOffset - std::cos(theta);
    const double rho = R * std::sqrt(1 - c * c);
    const double phi = r * RingPhaseStep;
    for (int k = 0; k < StrandsPerRing; ++k) {
      const double alpha = (k + phi) * double(PiPrime) * StrandAngleStep;
      const int i = RootIndex(r, k);
      rootX[i] = float(rho * std::cos(alpha));
      rootY[i] = float(rho * std::sin(alpha));
      rootZ[i] = float(R * c);
      // Three separate statements fix the order of the draws as X, Y, Z; within one expression the
      // calls could run in any order and change the roots a seed gives.
      rootX[i] = float(rootX[i] + JitterOffset());
      rootY[i] = float(rootY[i] + JitterOffset());
      rootZ[i] = float(rootZ[i] + JitterOffset());
    }
    for (int p = 0; p < PointsPerStrand; ++p) {
      for (int k = 0; k < StrandsPerRing; ++k) {
        // The same angle as the root's, without its jitter, so each strand runs radially outwards
        // from the Z axis.
        const double alpha = (k + phi) * double(PiPrime) * StrandAngleStep;
        const int root = RootIndex(r, k);
        const int i = PointIndex(r, p, k);
        // Point p lies 0.1 × p from its root: point 0 is exactly the root, and point 19 is 1.9
        // away. With prev equal to pos, the first step measures its velocities from this layout.
        posX[i] = prevX[i] = float(rootX[root] + std::cos(alpha) * p * PointSpacing);
        posY[i] = prevY[i] = float(rootY[root] + std::sin(alpha) * p * PointSpacing);
        posZ[i] = prevZ[i] = rootZ[root];
      }
    }
  }
  BuildHeadMesh(&headMeshVertices, &headMeshVertexCount,
                float(double(headRadius) * double(HeadMeshRadiusFactor)), HeadMeshBands,
                HeadMeshSegments);
}

void BuildHeadMesh(HeadMeshVertex** vertices, int32_t* count, float radius, int bands,
                   int segments) {
  const int n = 2 * bands * (segments + 1);
  HeadMeshVertex* mesh = new HeadMeshVertex[n];
  *vertices = mesh;
  *count = n;
  const float dLat = 3.14159274f / float(bands);
  const float dLon = 6.28318548f / float(segments);
  int v = 0;
  // The bands share one strip: each ends where the next begins, at longitude 2 pi and 0 of the
  // same latitude, so the joining triangles have no area.
  for (int i = 0; i < bands; ++i) {
    const double lat[2] = {double(i) * dLat, double(i + 1) * dLat};
    // Runs to segments inclusive, repeating the first column's positions so that the second-last
    // value, j / segments, can reach 1 at the seam.
    for (int j = 0; j <= segments; ++j) {
      const double lon = double(j) * dLon;
      for (int edge = 0; edge < 2; ++edge) {
        const double nx = std::sin(lon) * std::sin(lat[edge]);
        const double ny = std::cos(lat[edge]);
        const double nz = std::cos(lon) * std::sin(lat[edge]);
        mesh[v++] = {float(radius * nx), float(radius * ny), float(radius * nz),
                     float(nx),          float(ny),          float(nz),
                     float(j) / float(segments), float(i + edge) / float(bands)};
      }
    }
  }
}
