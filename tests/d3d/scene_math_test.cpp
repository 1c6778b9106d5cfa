// The Direct3D scene's matrices, material and light.
#include "d3d/scene_math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

// Compares the matrix, material and light builders with expected values, bit for bit where
// rounding matters. The projection, rotation, material and light outputs start out filled with
// 7.0f or 0x55 bytes, so an element that a builder fails to write shows up as a stale value.
// Expected results come from literals, from a second rendering of the projection formula or from a
// plain triple loop. The helpers treat the sixteen floats from _11 on as one row-major array.
uint32_t Bits(float value) {
  uint32_t bits;
  memcpy(&bits, &value, sizeof bits);
  return bits;
}

// Counts row and column from 0, while the member names count from 1: Element(matrix, 3, 2) reads
// index 14, which is _43.
float Element(const D3DMATRIX &matrix, int row, int column) {
  return (&matrix._11)[row * 4 + column];
}

D3DMATRIX Filled(float value) {
  D3DMATRIX matrix;
  for (int i = 0; i < 16; ++i) (&matrix._11)[i] = value;
  return matrix;
}

TEST(MakeProjection, GivesTheSceneProjectionBitForBit) {
  const float fieldOfView = RadiansPerDegree * 40.0f;
  // Pins the input first, so a change in the degree conversion fails here and not as a puzzling
  // projection error.
  EXPECT_EQ(Bits(fieldOfView), 0x3F32B8C2u);
  D3DMATRIX matrix = Filled(7.0f);
  ASSERT_EQ(MakeProjection(matrix, fieldOfView, 1.0f, 0.1f, 200.0f), 0);
  // With f = 40 degrees, w = cos 20° / sin 20° = 2.7474775; Q = 200 / 199.9 = 1.0005003, and _43
  // is -Q × 0.1.
  EXPECT_EQ(Bits(matrix._11), Bits(2.7474775f));
  EXPECT_EQ(Bits(matrix._22), Bits(2.7474775f));
  EXPECT_EQ(Bits(matrix._33), Bits(1.0005003f));
  EXPECT_EQ(Bits(matrix._34), Bits(1.0f));
  EXPECT_EQ(Bits(matrix._43), Bits(-0.10005003f));
  for (int row = 0; row < 4; ++row) {
    for (int column = 0; column < 4; ++column) {
      // Marks the five elements checked above; the other eleven must have been overwritten with
      // zero.
      bool set =
          (row == column && row < 3) || (row == 2 && column == 3) || (row == 3 && column == 2);
      if (!set) {
        EXPECT_EQ(Element(matrix, row, column), 0.0f) << row << column;
      }
    }
  }
  // The aspect scales the horizontal only.
  ASSERT_EQ(MakeProjection(matrix, fieldOfView, 2.0f, 0.1f, 200.0f), 0);
  // Exact equality holds because doubling changes only the exponent, so it adds no rounding.
  EXPECT_EQ(matrix._11, 2.0f * 2.7474775f);
  EXPECT_EQ(matrix._22, 2.7474775f);
}

// The projection as its formula reads: d and Q rounded to float, w and aspect × w in double,
// each element rounded once when stored.
D3DMATRIX ProjectionRendition(float f, float aspect, float nearPlane, float farPlane) {
  // The subtraction is done in double and rounded on the store; the division below then uses this
  // rounded d.
  const float d = static_cast<float>(static_cast<double>(farPlane) - static_cast<double>(nearPlane));
  const float q = static_cast<float>(static_cast<double>(farPlane) / static_cast<double>(d));
  // The cotangent of half the angle stays in double, so _11 is rounded only after the aspect is
  // multiplied in.
  const double w = std::cos(static_cast<double>(f) / 2.0) / std::sin(static_cast<double>(f) / 2.0);
  D3DMATRIX matrix = Filled(0.0f);
  matrix._11 = static_cast<float>(static_cast<double>(aspect) * w);
  matrix._22 = static_cast<float>(w);
  matrix._33 = q;
  matrix._34 = 1.0f;
  // Starts from the rounded q, so the rounding of _33 carries over into _43.
  matrix._43 = static_cast<float>(-static_cast<double>(q) * static_cast<double>(nearPlane));
  return matrix;
}

TEST(MakeProjection, MatchesItsFormulaBitForBitForEveryAspect) {
  // Many of these pairs show a second rounding of w (before aspect × w) in the last bit of _11.
  const float aspects[] = {0.3f, 0.5f, 0.625f, 0.75f, 1.0f, 1.25f, 4.0f / 3.0f, 1.5f, 1.6f,
                           16.0f / 9.0f, 2.0f, 2.7f, 3.0f};
  const float planes[][2] = {{0.1f, 200.0f}, {1.0f, 1000.0f}, {0.5f, 7.25f}};
  // 33 angles, 13 aspects and 3 plane pairs give 1287 combinations. The smallest half angle is 5
  // degrees, whose sine of about 0.087 stays clear of the 0.01 limit for refusal.
  for (int degrees = 10; degrees <= 170; degrees += 5) {
    const float fieldOfView = RadiansPerDegree * static_cast<float>(degrees);
    for (float aspect : aspects) {
      for (const auto &plane : planes) {
        SCOPED_TRACE(testing::Message() << degrees << " degrees, aspect " << aspect << ", near "
                                        << plane[0] << ", far " << plane[1]);
        // Refilled each time, so values left from the previous combination cannot pass for fresh
        // ones.
        D3DMATRIX matrix = Filled(7.0f);
        ASSERT_EQ(MakeProjection(matrix, fieldOfView, aspect, plane[0], plane[1]), 0);
        const D3DMATRIX expected = ProjectionRendition(fieldOfView, aspect, plane[0], plane[1]);
        for (int i = 0; i < 16; ++i) {
          ASSERT_EQ(Bits((&matrix._11)[i]), Bits((&expected._11)[i])) << "element " << i;
        }
      }
    }
  }
}

TEST(MakeProjection, RefusesDegenerateVolumesAndLeavesTheMatrixAlone) {
  struct Case {
    float fieldOfView, nearPlane, farPlane;
  };
  // The last case also checks that the angle is halved: 0.019 is above 0.01, but sin(0.0095) is
  // just below it.
  const Case cases[] = {
      {0.7f, 5.0f, 5.0f},      // near equal to far
      {0.7f, 5.0f, 5.009f},    // closer than 0.01
      {0.7f, 5.009f, 5.0f},    // either way round
      {0.0f, 0.1f, 200.0f},    // no field of view
      {0.019f, 0.1f, 200.0f},  // sin(f / 2) under 0.01
  };
  for (const Case &c : cases) {
    D3DMATRIX matrix = Filled(7.0f);
    EXPECT_EQ(MakeProjection(matrix, c.fieldOfView, 1.0f, c.nearPlane, c.farPlane), E_INVALIDARG);
    // A refusal has to come before the first store, since even a partly written matrix would lose
    // one of its sevens.
    for (int i = 0; i < 16; ++i) EXPECT_EQ((&matrix._11)[i], 7.0f);
  }
}

TEST(Rotations, TurnRowVectorsTheRightWay) {
  const float angle = 0.5f;
  // 0.5 is exact in both float and double, so sine and cosine are rounded just once and can be
  // compared with == below.
  const float c = static_cast<float>(std::cos(0.5)), s = static_cast<float>(std::sin(0.5));
  D3DMATRIX x = Filled(7.0f), z = Filled(7.0f);
  MakeRotationX(x, angle);
  MakeRotationZ(z, angle);
  // Vectors are rows multiplied from the left, so the positive sine sits above the diagonal; the
  // transposed matrix would turn the other way.
  const float expectedX[16] = {1, 0, 0, 0, 0, c, s, 0, 0, -s, c, 0, 0, 0, 0, 1};
  const float expectedZ[16] = {c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ((&x._11)[i], expectedX[i]) << i;
    EXPECT_EQ((&z._11)[i], expectedZ[i]) << i;
  }
  // A quarter turn about X takes +Y to +Z; about Z it takes +X to +Y.
  MakeRotationX(x, 1.5707964f);
  EXPECT_NEAR(x._23, 1.0f, 1e-7);  // row 2 is the image of +Y
  MakeRotationZ(z, 1.5707964f);
  EXPECT_NEAR(z._12, 1.0f, 1e-7);  // row 1 is the image of +X
}

TEST(MultiplyMatrices, TakesRowsOfTheFirstByColumnsOfTheSecondEvenInPlace) {
  D3DMATRIX a, b;
  // a holds 1 to 16 and b repeats -2, 0, 2, -1, 1, so swapped operands or a transposed result
  // would not match.
  for (int i = 0; i < 16; ++i) {
    (&a._11)[i] = static_cast<float>(i + 1);
    (&b._11)[i] = static_cast<float>((i * 7) % 5) - 2.0f;
  }
  D3DMATRIX expected;
  for (int row = 0; row < 4; ++row) {
    for (int column = 0; column < 4; ++column) {
      float sum = 0;
      for (int k = 0; k < 4; ++k) sum += Element(a, row, k) * Element(b, k, column);
      (&expected._11)[row * 4 + column] = sum;  // small integers: exact in any precision
    }
  }
  D3DMATRIX product;
  MultiplyMatrices(product, a, b);
  EXPECT_EQ(memcmp(&product, &expected, sizeof product), 0);
  // A product written straight into its destination would spoil elements still to be read. Writing
  // over a and over b damages different operands, so each is tried, and then all three arguments
  // as one matrix.
  D3DMATRIX overA = a;
  MultiplyMatrices(overA, overA, b);
  EXPECT_EQ(memcmp(&overA, &expected, sizeof overA), 0);
  D3DMATRIX overB = b;
  MultiplyMatrices(overB, a, overB);
  EXPECT_EQ(memcmp(&overB, &expected, sizeof overB), 0);
  D3DMATRIX square = a, squareExpected;
  MultiplyMatrices(squareExpected, a, a);
  MultiplyMatrices(square, square, square);
  EXPECT_EQ(memcmp(&square, &squareExpected, sizeof square), 0);
}

TEST(MaterialAndLight, SetOnlyTheirFields) {
  D3DMATERIAL7 material;
  // Bytes of 0x55 read as a large non-zero float, so the fields expected to be zero below pass
  // only if they were written.
  memset(&material, 0x55, sizeof material);
  MakeMaterial(material, 0.8f, 0.7f, 0.6f, 1.0f);
  EXPECT_EQ(material.diffuse.r, 0.8f);
  EXPECT_EQ(material.diffuse.b, 0.6f);
  // Comparing the whole colour also covers green and alpha, which are not checked one by one.
  EXPECT_EQ(memcmp(&material.diffuse, &material.ambient, sizeof material.diffuse), 0);
  EXPECT_EQ(material.specular.r, 0.0f);
  EXPECT_EQ(material.emissive.a, 0.0f);
  EXPECT_EQ(material.power, 0.0f);

  D3DLIGHT7 light;
  memset(&light, 0x55, sizeof light);
  MakeLight(light, D3DLIGHT_POINT, 100.0f, 50.0f, 25.0f);
  EXPECT_EQ(light.dltType, D3DLIGHT_POINT);
  EXPECT_EQ(light.dcvDiffuse.r, 1.0f);
  EXPECT_EQ(light.dcvDiffuse.a, 0.0f);
  EXPECT_EQ(memcmp(&light.dcvDiffuse, &light.dcvSpecular, sizeof light.dcvDiffuse), 0);
  EXPECT_EQ(light.dcvAmbient.r, 0.0f);
  // The same three numbers go into both position and direction, hence y = 50 here and z = 25 in
  // the next line.
  EXPECT_EQ(light.dvPosition.y, 50.0f);
  EXPECT_EQ(light.dvDirection.z, 25.0f);
  // FLT_MAX lies just under 2^128, so its root is the float just under 2^64.
  EXPECT_EQ(light.dvRange, std::sqrt(FLT_MAX));
  EXPECT_EQ(Bits(light.dvRange), Bits(1.8446743e19f));
  EXPECT_EQ(light.dvAttenuation0, 1.0f);
  EXPECT_EQ(light.dvAttenuation1, 0.0f);
  EXPECT_EQ(light.dvFalloff, 0.0f);
  EXPECT_EQ(light.dvPhi, 0.0f);
}

}  // namespace
