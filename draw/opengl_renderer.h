// The portable half of the OpenGL back-end: fixed state, the frame's drawing and the sphere cache.
#pragma once

#include <cstdint>

constexpr int SphereSlices = 16;
constexpr int SphereStacks = 16;

// Clear colour, depth, projection, light 0, the enables and the viewport of a fresh context.
void SetFixedOpenGlState(int viewportWidth, int viewportHeight);

// Degrees of the spin rotation for spinAngle, rounded to float as glRotatef takes it.
float OpenGlSpinDegrees(double spinAngle);
// Clear, the scene's transforms and grey, and the sphere at headRadius × 0.98.
void BeginOpenGlFrame(double spinAngle, float headRadius);
// The 5,000 strands as lit line strips, root first, from the strand store.
void DrawStrandsOpenGl();
// Waits for the frame's drawing, so that its cost falls in the step that drew it.
void FinishOpenGlFrame();

// A filled sphere at the origin, compiled into a display list on first use, replayed after.
void DrawSolidSphere(double radius);

// The only shape kind of the cache.
constexpr int SolidSphereKind = 10;
constexpr int ShapeKindCount = 16;

// A compiled shape and the parameters it was compiled for.
struct ShapeListEntry {
  uint32_t list;  // display-list name
  ShapeListEntry *next;
  int32_t count;
  double *params;  // owned
};

// Heads of the entry lists, by shape kind; process-wide, entries never freed while running.
struct ShapeListCache {
  ShapeListEntry *heads[ShapeKindCount];
};
extern ShapeListCache shapeListCache;

// The list compiled for kind whose first count parameters equal params exactly, or 0.
uint32_t FindShapeList(int kind, const double *params, int count);
// Reserves a list name for kind and params; the cache takes params (new[]).
uint32_t MakeShapeList(int kind, double *params, int count);
// Deletes every entry, and its display list when deleteLists (the lists' context is current);
// for a context that is about to go away.
void ClearShapeListCache(bool deleteLists = true);
