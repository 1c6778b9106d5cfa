// The initial state of the strands and the head mesh, built once per process.
#pragma once

#include <cstdint>

#include "sim/strand_store.h"

// Head radius every run starts with.
constexpr float InitialHeadRadius = 2.0f;
// The head mesh is drawn slightly inside the head so the roots stay visible.
constexpr float HeadMeshRadiusFactor = 0.98f;
constexpr int HeadMeshBands = 10;
constexpr int HeadMeshSegments = 10;

// rand() values the initial state draws; the wind's draws follow them.
constexpr int InitialStateDraws = 3 * StrandCount;

// Places the roots (15,000 rand() draws, ring by ring, strand by strand, X, Y, Z), lays every
// strand out straight and horizontal, and builds the head mesh of headRadius × 0.98.
void BuildInitialState(float headRadius);

// A sphere about the Y axis as one triangle strip of 2 × bands × (segments + 1) vertices; the
// caller owns the array (delete[]).
void BuildHeadMesh(HeadMeshVertex** vertices, int32_t* count, float radius, int bands,
                   int segments);
