// The strand store: every number that describes the 5,000 strands, as flat float arrays.
#pragma once

#include <cstdint>

// Fixed dimensions of the head of hair.
constexpr int RingCount = 50;
constexpr int StrandsPerRing = 100;  // also the length of a layer and of a scratch row
constexpr int PointsPerStrand = 20;
constexpr int SegmentsPerStrand = PointsPerStrand - 1;
constexpr int StrandCount = RingCount * StrandsPerRing;        // 5,000
constexpr int PointCount = StrandCount * PointsPerStrand;      // 100,000
constexpr int LayerSize = StrandsPerRing;                      // points of one ring sharing p
constexpr int RingSize = PointsPerStrand * LayerSize;          // 2,000

constexpr int RootIndex(int ring, int strand) { return ring * StrandsPerRing + strand; }
constexpr int PointIndex(int ring, int point, int strand) {
  return ring * RingSize + point * LayerSize + strand;
}

// One block in store order; every array starts on a 16-byte boundary (the SSE step relies on it).
struct StrandStore {
  alignas(16) float rootX[StrandCount];
  alignas(16) float rootY[StrandCount];
  alignas(16) float rootZ[StrandCount];
  alignas(16) float posX[PointCount];
  alignas(16) float posY[PointCount];
  alignas(16) float posZ[PointCount];
  alignas(16) float prevX[PointCount];
  alignas(16) float prevY[PointCount];
  alignas(16) float prevZ[PointCount];
  alignas(16) float velX[PointCount];
  alignas(16) float velY[PointCount];
  alignas(16) float velZ[PointCount];
  alignas(16) float shadeX[PointCount];
  alignas(16) float shadeY[PointCount];
  alignas(16) float shadeZ[PointCount];
};
static_assert(sizeof(StrandStore) == 3 * 20000 + 12 * 400000, "the store has no padding");

extern StrandStore strandStore;

// The arrays under their own names, as every part of the program uses them.
inline float (&rootX)[StrandCount] = strandStore.rootX;
inline float (&rootY)[StrandCount] = strandStore.rootY;
inline float (&rootZ)[StrandCount] = strandStore.rootZ;
inline float (&posX)[PointCount] = strandStore.posX;
inline float (&posY)[PointCount] = strandStore.posY;
inline float (&posZ)[PointCount] = strandStore.posZ;
inline float (&prevX)[PointCount] = strandStore.prevX;
inline float (&prevY)[PointCount] = strandStore.prevY;
inline float (&prevZ)[PointCount] = strandStore.prevZ;
inline float (&velX)[PointCount] = strandStore.velX;
inline float (&velY)[PointCount] = strandStore.velY;
inline float (&velZ)[PointCount] = strandStore.velZ;
inline float (&shadeX)[PointCount] = strandStore.shadeX;
inline float (&shadeY)[PointCount] = strandStore.shadeY;
inline float (&shadeZ)[PointCount] = strandStore.shadeZ;

// A vertex of the head mesh: position, normal, texture coordinates (the Direct3D 7 vertex layout).
struct HeadMeshVertex {
  float x, y, z;
  float nx, ny, nz;
  float tu, tv;
};

// The head mesh, built once at start-up; the main window deletes it.
extern HeadMeshVertex* headMeshVertices;
extern int32_t headMeshVertexCount;
