// The renditions of the simulation's formulas that the tests compare the program with.
#include "tests/sim/renditions.h"

#include <cmath>
#include <cstring>

namespace rendition {

namespace {

constexpr float PiPrime = 3.141592f;  // 0x40490FD8, not the float nearest pi
// The fifty rings cover only a cap: ring 49 has theta = 49 * PiPrime / 204, about 0.755 radians.
constexpr double RingAngleStep = 1.0 / 204;
// Keeps ring 0 from shrinking to a point. There cos(theta) is 1, so c = -0.999 and, for a radius
// of 2, rho = 2 * sqrt(0.001999), about 0.0894. With no offset rho would be 0 and its hundred
// roots would differ by their jitter alone.
constexpr double RingHeightOffset = 0.001;
constexpr double PhasePerRing = 0.02;
constexpr double StrandSpacing = 0.02;
constexpr float JitterUnit = 0.0001f, JitterScale = 0.1f;
constexpr double PointSpacing = 0.1;
constexpr uint32_t GravityBits = 0x3A03126E;
constexpr float RestLengthValue = 0.25f, HalfShareValue = 0.5f;
constexpr float WindSlope = 0.02f, WindOffset = 0.5f, WindNumerator = 1.0f, WindDamping = 0.1f;

// Neighbours along a strand lie 100 elements apart, and a ring's points end where the next ring's
// begin: Point(1, 2, 3) is 2203. This holds only for p below 20 and k below 100.
int Point(int r, int p, int k) { return r * 2000 + p * 100 + k; }
int Root(int r, int k) { return r * 100 + k; }

}  // namespace

float FromBits(uint32_t bits) {
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}
// Comparing these bits is stricter than comparing floats: 0.0f and -0.0f differ, while a NaN
// equals another with the same bits.
uint32_t BitsOf(float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  return bits;
}

// Writes roots, positions and previous positions only, so velocities keep what the caller put
// there. Takes three draws per strand.
void RenderInitialState(StrandStore &s, Draws &draws) {
  const double R = Radius;
  for (int r = 0; r < 50; ++r) {
    const double theta = (double(PiPrime) * r) * RingAngleStep;
    const double c = RingHeightOffset - std::cos(theta);
    const double rho = R * std::sqrt(1 - c * c);
    const double phi = r * PhasePerRing;
    for (int k = 0; k < 100; ++k) {
      const double alpha = (k + phi) * double(PiPrime) * StrandSpacing;
      float *root[3] = {&s.rootX[Root(r, k)], &s.rootY[Root(r, k)], &s.rootZ[Root(r, k)]};
      *root[0] = float(rho * std::cos(alpha));
      *root[1] = float(rho * std::sin(alpha));
      *root[2] = float(R * c);
      // The array's order fixes which draw each coordinate gets: X, Y, then Z. The coordinate was
      // already rounded to float once and is rounded again here; the largest jitter, at j = 9999,
      // is just under 0.1.
      for (float *coordinate : root) {
        const int j = draws.Next() % 10000;
        *coordinate = float(*coordinate + j * double(JitterUnit) * double(JitterScale));
      }
    }
    // Runs after the ring's roots have their jitter, but the direction comes from the angle
    // without it. At p = 0 the added term is zero, so the first point equals its root exactly.
    for (int p = 0; p < 20; ++p)
      for (int k = 0; k < 100; ++k) {
        const double alpha = (k + phi) * double(PiPrime) * StrandSpacing;
        const int i = Point(r, p, k), root = Root(r, k);
        s.posX[i] = s.prevX[i] = float(s.rootX[root] + std::cos(alpha) * p * PointSpacing);
        s.posY[i] = s.prevY[i] = float(s.rootY[root] + std::sin(alpha) * p * PointSpacing);
        s.posZ[i] = s.prevZ[i] = s.rootZ[root];
      }
  }
}

// Each pass finishes for the whole store before the next begins, and each assignment rounds to
// float. Merging passes or regrouping sums can change the last bits.
void RenderReferenceStep(StrandStore &s, float windStep, float R) {
  for (int i = 0; i < PointCount; ++i) {
    s.posX[i] = s.posX[i] + s.velX[i];
    s.posY[i] = s.posY[i] + s.velY[i];
    s.posZ[i] = s.posZ[i] + s.velZ[i];
  }
  for (int i = 0; i < PointCount; ++i) s.posX[i] = s.posX[i] - windStep;
  const float G = FromBits(GravityBits);
  for (int i = 0; i < PointCount; ++i) {
    // The factor p - 1 is -1 at the root, 0 at the next point and 18 at the tip.
    const int p = (i / 100) % 20;
    s.posZ[i] = float(s.posZ[i] + (p - 1) * double(G));
  }
  // Segments go from root to tip, and each one reads the point its predecessor has just moved, so
  // the order is part of the result.
  for (int r = 0; r < 50; ++r)
    for (int seg = 0; seg < 19; ++seg) {
      for (int k = 0; k < 100; ++k) {
        const int a = Point(r, seg, k), b = Point(r, seg + 1, k);
        const float dX = s.posX[a] - s.posX[b], dY = s.posY[a] - s.posY[b],
                    dZ = s.posZ[a] - s.posZ[b];
        float q = dX * dX;
        q = float(double(dY) * dY + q);
        q = float(double(dZ) * dZ + q);
        const float len = float(std::sqrt(double(q)));
        const float nX = dX / len, nY = dY / len, nZ = dZ / len;
        // Half the signed error. At length 0.1, h is -0.075, and both ends move 0.075 apart to
        // reach 0.25; a positive h draws them together.
        const float h = float((double(len) - double(RestLengthValue)) * double(HalfShareValue));
        const float cX = nX * h, cY = nY * h, cZ = nZ * h;
        s.posX[a] = s.posX[a] - cX;
        s.posY[a] = s.posY[a] - cY;
        s.posZ[a] = s.posZ[a] - cZ;
        s.posX[b] = s.posX[b] + cX;
        s.posY[b] = s.posY[b] + cY;
        s.posZ[b] = s.posZ[b] + cZ;
      }
      // Only segment 0 moves the root point, so it must be back in place before segment 1 starts;
      // the later rounds rewrite the same values.
      for (int k = 0; k < 100; ++k) {
        s.posX[Point(r, 0, k)] = s.rootX[Root(r, k)];
        s.posY[Point(r, 0, k)] = s.rootY[Root(r, k)];
        s.posZ[Point(r, 0, k)] = s.rootZ[Root(r, k)];
      }
    }
  const double radiusSquared = double(R) * double(R);
  for (int i = 0; i < PointCount; ++i) {
    float t = s.posX[i] * s.posX[i];
    t = float(double(s.posY[i]) * s.posY[i] + t);
    t = float(double(s.posZ[i]) * s.posZ[i] + t);
    // A point exactly on the sphere stays put. Root points are tested too, so one whose jitter put
    // it inside the head ends the step off its root.
    if (t < radiusSquared) {
      const double scale = double(R) / std::sqrt(double(t));
      s.posX[i] = float(s.posX[i] * scale);
      s.posY[i] = float(s.posY[i] * scale);
      s.posZ[i] = float(s.posZ[i] * scale);
    }
  }
  for (int i = 0; i < PointCount; ++i) {
    // The difference must be taken before prevX is overwritten. It includes the corrections by
    // segments and head, which thus carry into the next step.
    s.velX[i] = s.posX[i] - s.prevX[i];
    s.prevX[i] = s.posX[i];
    s.velY[i] = s.posY[i] - s.prevY[i];
    s.prevY[i] = s.posY[i];
    s.velZ[i] = s.posZ[i] - s.prevZ[i];
    s.prevZ[i] = s.posZ[i];
  }
}

void RenderWindUpdate(float &wind, Draws &draws) {
  const bool odd = (draws.Next() & 1) != 0;
  const int m = draws.Next() % 1000;
  // Ranges from 2 at m = 0 down to about 0.049 at m = 999. An odd first draw with m = 0 takes a
  // wind of 0 to 2, and the damping leaves 1.8.
  const double delta = double(WindNumerator) / (m * double(WindSlope) + double(WindOffset));
  wind = float(odd ? wind + delta : wind - delta);
  wind = float(wind - double(wind) * double(WindDamping));
}

// Builds the factor by repeated addition, restarting at minus one step in every ring, and adds it
// before the velocity. RenderReferenceStep multiplies instead and adds the velocity first, so the
// rounding can differ.
void GravityInOrder(float *posZ, const float *velZ) {
  const float gravityStep = FromBits(GravityStepBits);
  for (int r = 0; r < RingCount; ++r) {
    float g = 0.0f - gravityStep;
    for (int p = 0; p < PointsPerStrand; ++p) {
      for (int k = 0; k < StrandsPerRing; ++k) {
        const int i = PointIndex(r, p, k);
        posZ[i] = (posZ[i] + g) + velZ[i];
      }
      g = g + gravityStep;
    }
  }
}

void VelocityInOrder(const float *posX, const float *posY, const float *posZ, float *prevX,
                     float *prevY, float *prevZ, float *velX, float *velY, float *velZ) {
  for (int i = 0; i < PointCount; ++i) {
    velX[i] = posX[i] - prevX[i];
    prevX[i] = posX[i];
    velY[i] = posY[i] - prevY[i];
    prevY[i] = posY[i];
    velZ[i] = posZ[i] - prevZ[i];
    prevZ[i] = posZ[i];
  }
}

// The same physics as RenderReferenceStep in another order of operations: wind comes off before
// the velocity is added, and one reciprocal replaces three divisions.
void StepSseInOrder(KELVANE_STEP_PARAMETERS) {
  (void)shadeX, (void)shadeY, (void)shadeZ;
  for (int i = 0; i < PointCount; ++i) {
    posX[i] = (posX[i] - windStep) + velX[i];
    posY[i] = posY[i] + velY[i];
  }
  GravityInOrder(posZ, velZ);
  for (int r = 0; r < RingCount; ++r)
    for (int s = 0; s < SegmentsPerStrand; ++s)
      for (int k = 0; k < StrandsPerRing; ++k) {
        const int a = PointIndex(r, s, k), b = PointIndex(r, s + 1, k);
        const float dX = posX[a] - posX[b], dY = posY[a] - posY[b], dZ = posZ[a] - posZ[b];
        float lengthSquared = dX * dX + dY * dY;
        lengthSquared = lengthSquared + dZ * dZ;
        const float length = std::sqrt(lengthSquared);
        const float inv = 1.0f / length;
        const float c = ((length - RestLengthValue) * HalfShareValue) * inv;
        const float cX = dX * c, cY = dY * c, cZ = dZ * c;
        posX[a] = posX[a] - cX;
        posX[b] = posX[b] + cX;
        posY[a] = posY[a] - cY;
        posY[b] = posY[b] + cY;
        posZ[a] = posZ[a] - cZ;
        posZ[b] = posZ[b] + cZ;
      }
  // Once at the end is enough, because within a ring no segment after the first reads or writes
  // point 0.
  for (int r = 0; r < RingCount; ++r)
    for (int k = 0; k < StrandsPerRing; ++k) {
      posX[PointIndex(r, 0, k)] = rootX[RootIndex(r, k)];
      posY[PointIndex(r, 0, k)] = rootY[RootIndex(r, k)];
      posZ[PointIndex(r, 0, k)] = rootZ[RootIndex(r, k)];
    }
  const float radiusSquared = headRadius * headRadius;
  for (int i = 0; i < PointCount; ++i) {
    float t = posX[i] * posX[i] + posY[i] * posY[i];
    t = t + posZ[i] * posZ[i];
    const float s = headRadius / std::sqrt(t);
    // The scale is worked out for every point, and 1.0f leaves those on or outside the sphere
    // unchanged. The negated test also picks s when t is NaN.
    const float scale = !(radiusSquared <= t) ? s : 1.0f;
    posX[i] = posX[i] * scale;
    posY[i] = posY[i] * scale;
    posZ[i] = posZ[i] * scale;
  }
  VelocityInOrder(posX, posY, posZ, prevX, prevY, prevZ, velX, velY, velZ);
}

}  // namespace rendition
