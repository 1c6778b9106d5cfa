// What every back-end draws alike: which back-end draws, where the scene sits, its light and its
// colours, as plain values each back-end puts into its own records.
#pragma once

#include <cstdint>

// The back-end that draws.
enum GraphicsApi : int32_t { OpenGl = 0, Direct3D = 1 };

// Where the head sits before it spins: moved into view, then tilted about X.
constexpr float SceneOffsetX = 0.0f;
constexpr float SceneOffsetY = 1.0f;
constexpr float SceneOffsetZ = -15.0f;
constexpr float SceneTiltDegrees = 135.0f;

// Square aspect whatever the client size: a non-square window stretches the picture.
constexpr double FieldOfViewDegrees = 40.0;
constexpr double ProjectionAspect = 1.0;
constexpr double NearPlane = 0.1;
constexpr double FarPlane = 200.0;

// Light 0: a point light fixed relative to the viewer, grey ambient and diffuse.
constexpr float LightX = 100.0f;
constexpr float LightY = 100.0f;
constexpr float LightZ = 100.0f;
constexpr float LightAmbientGrey = 0.3f;
constexpr float LightDiffuseGrey = 0.5f;

// Grey of the sphere, which the strands keep.
constexpr float SceneGrey = 0.8f;

// The cleared background: white, alpha 0.
constexpr float BackgroundGrey = 1.0f;
constexpr float BackgroundAlpha = 0.0f;
