// Static storage of the strand store and the head mesh.
#include "sim/strand_store.h"

StrandStore strandStore;
HeadMeshVertex* headMeshVertices = nullptr;
int32_t headMeshVertexCount = 0;
