// Per-point shading vectors: the unit normal of the sheet a ring of strands forms.
#pragma once

// Fills shadeX..shadeZ from posX..posZ, one layer pair of a ring at a time; point 0 of every
// strand takes the vector of point 1.
void ComputeShadingVectors(const float *posX, const float *posY, const float *posZ,
                           float *shadeX, float *shadeY, float *shadeZ);
// The same on the strand store.
void ComputeShadingVectors();
