// The Direct3D 7 back-end: the fixed state, the frame and the strands, drawn through the framework.
#include "d3d/direct3d_renderer.h"

#include <cstddef>
#include <new>

#include "d3d/display_framework.h"
#include "d3d/scene_math.h"
#include "draw/phase_clock.h"
#include "draw/scene.h"
#include "sim/strand_store.h"

// The head mesh goes to DrawPrimitive as it is; a vertex is eight floats in every build.
static_assert(sizeof(D3DVERTEX) == 8 * sizeof(float), "D3DVERTEX is eight floats");
static_assert(sizeof(HeadMeshVertex) == sizeof(D3DVERTEX), "head mesh vertex is a D3DVERTEX");
// The first field of each group is pinned as well as the size, because reordered groups would
// still add up to 32 bytes and the cast-free draw of the head would read normals as positions.
static_assert(offsetof(HeadMeshVertex, x) == offsetof(D3DVERTEX, x) &&
                  offsetof(HeadMeshVertex, nx) == offsetof(D3DVERTEX, nx) &&
                  offsetof(HeadMeshVertex, tu) == offsetof(D3DVERTEX, tu),
              "head mesh vertex has the D3DVERTEX layout");

namespace {

// A channel of 0.0 to 1.0 as a byte of a D3DCOLOR.
constexpr D3DCOLOR ColourByte(float channel) {
  // Adding 0.5 before the truncating cast rounds to the nearest step: 0.2 gives 51.5 and so 51
  // (0x33), 1.0 gives 255.5 and so 255. A channel above the stated range would spill into the
  // neighbouring byte once shifted.
  return static_cast<D3DCOLOR>(channel * 255.0f + 0.5f);
}

constexpr D3DCOLOR ClearColour = ColourByte(BackgroundAlpha) << 24 |
                                 ColourByte(BackgroundGrey) << 16 |
                                 ColourByte(BackgroundGrey) << 8 | ColourByte(BackgroundGrey);
static_assert(ClearColour == 0x00FFFFFF, "white, alpha 0");
constexpr DWORD AmbientColour = 0xFF333333;

// Clears all sixteen elements first, so callers may pass an uninitialised matrix.
void SetIdentity(D3DMATRIX &matrix) {
  matrix = D3DMATRIX{};
  matrix._11 = matrix._22 = matrix._33 = matrix._44 = 1.0f;
}

}  // namespace

int InitDirect3D(HWND window, DisplayFramework **d3dFramework, IDirect3DDevice7 **d3dDevice) {
  DisplayFramework *framework = new (std::nothrow) DisplayFramework;
  *d3dFramework = framework;
  if (framework == nullptr) return 0;
  // The second attempt, limited to software devices, runs only when the first fails. Both ask for
  // a depth buffer, which the depth test below and the depth clear of each frame rely on.
  if (FAILED(framework->OpenDisplay(window, DepthBufferFlag, 0)) &&
      FAILED(framework->OpenDisplay(window, DepthBufferFlag, 1))) {
    return 0;
  }
  // No reference is taken, so the device must not be released here and is usable only while the
  // framework keeps it open.
  IDirect3DDevice7 *device = framework->device;
  *d3dDevice = device;
  D3DDEVICEDESC7 caps = {};
  if (FAILED(device->GetCaps(&caps))) return 0;

  D3DMATRIX projection;
  MakeProjection(projection, RadiansPerDegree * static_cast<float>(FieldOfViewDegrees),
                 static_cast<float>(ProjectionAspect), static_cast<float>(NearPlane),
                 static_cast<float>(FarPlane));
  device->SetTransform(D3DTRANSFORMSTATE_PROJECTION, &projection);

  // A device without positional lights skips the whole block and is left with the ambient term set
  // below.
  if (caps.dwVertexProcessingCaps & D3DVTXPCAPS_POSITIONALLIGHTS) {
    D3DLIGHT7 light;
    MakeLight(light, D3DLIGHT_POINT, LightX, LightY, LightZ);
    // Must follow MakeLight, which sets a white diffuse colour that these greys replace.
    light.dcvDiffuse.r = light.dcvDiffuse.g = light.dcvDiffuse.b = LightDiffuseGrey;
    light.dcvAmbient.r = light.dcvAmbient.g = light.dcvAmbient.b = LightAmbientGrey;
    device->SetLight(0, &light);
    device->LightEnable(0, TRUE);
    device->SetRenderState(D3DRENDERSTATE_LIGHTING, TRUE);
  }

  D3DMATRIX world;
  SetIdentity(world);
  device->SetTransform(D3DTRANSFORMSTATE_WORLD, &world);
  device->SetRenderState(D3DRENDERSTATE_AMBIENT, AmbientColour);
  device->SetRenderState(D3DRENDERSTATE_DITHERENABLE, FALSE);
  device->SetRenderState(D3DRENDERSTATE_SPECULARENABLE, FALSE);
  device->SetRenderState(D3DRENDERSTATE_ZENABLE, D3DZB_TRUE);
  device->SetRenderState(D3DRENDERSTATE_ZFUNC, D3DCMP_LESSEQUAL);
  device->SetRenderState(D3DRENDERSTATE_SHADEMODE, D3DSHADE_GOURAUD);
  return 1;
}

bool BeginDirect3DFrame(IDirect3DDevice7 *device, double spinAngle) {
  // A count of 0 with no rectangles clears the whole target. Depth 1.0 is the farthest value, so
  // the first fragment at a pixel passes the less-or-equal test.
  device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, ClearColour, 1.0f, 0);

  // Rz(s) · Rx(a) · T: spun about the head's axis, tilted, then moved into view.
  D3DMATRIX world;
  SetIdentity(world);
  // Row vectors meet the leftmost factor first, so the product is built backwards: translation,
  // then tilt, then spin, each multiplied in on the left. Passing world as both input and result
  // relies on MultiplyMatrices allowing that overlap.
  world._41 = SceneOffsetX;
  world._42 = SceneOffsetY;
  world._43 = SceneOffsetZ;
  D3DMATRIX rotation;
  MakeRotationX(rotation, RadiansPerDegree * SceneTiltDegrees);
  MultiplyMatrices(world, rotation, world);
  MakeRotationZ(rotation, static_cast<float>(spinAngle));
  MultiplyMatrices(world, rotation, world);
  device->SetTransform(D3DTRANSFORMSTATE_WORLD, &world);

  // Direct3D looks down +Z, the scene sits on −Z.
  D3DMATRIX view;
  SetIdentity(view);
  // Negating z turns a point at z = -5 into one at +5, in front of the viewer.
  view._33 = -1.0f;
  device->SetTransform(D3DTRANSFORMSTATE_VIEW, &view);

  D3DMATERIAL7 material;
  MakeMaterial(material, SceneGrey, SceneGrey, SceneGrey, 1.0f);
  // Replaces the grey ambient from MakeMaterial with full reflectance, so ambient light reaches
  // the surface unscaled.
  material.ambient.r = material.ambient.g = material.ambient.b = material.ambient.a = 1.0f;
  device->SetMaterial(&material);

  // On false the caller skips the strands and EndScene, but the frame is still presented.
  if (FAILED(device->BeginScene())) return false;
  device->DrawPrimitive(D3DPT_TRIANGLESTRIP, D3DFVF_VERTEX, headMeshVertices, headMeshVertexCount,
                        0);
  return true;
}

// Reads the shading vectors as vertex normals, so DrawStrands computes them beforehand when they
// are due. One static buffer is refilled for every strand, so calls must not overlap.
void DrawStrandsDirect3D(IDirect3DDevice7 *device) {
  static D3DVERTEX strandVertices[PointsPerStrand];
  for (int ring = 0; ring < RingCount; ++ring) {
    for (int strand = 0; strand < StrandsPerRing; ++strand) {
      for (int point = 0; point < PointsPerStrand; ++point) {
        // The index takes the point before the strand, unlike the nesting of these loops.
        const int i = PointIndex(ring, point, strand);
        D3DVERTEX &vertex = strandVertices[point];
        vertex.x = posX[i];
        vertex.y = posY[i];
        vertex.z = posZ[i];
        vertex.nx = shadeX[i];
        vertex.ny = shadeY[i];
        vertex.nz = shadeZ[i];
        vertex.tu = 0.0f;
        vertex.tv = 0.0f;
      }
      device->DrawPrimitive(D3DPT_LINESTRIP, D3DFVF_VERTEX, strandVertices, PointsPerStrand, 0);
    }
  }
}

void EndDirect3DFrame(DisplayFramework *framework, IDirect3DDevice7 *device, bool sceneBegan,
                      PhaseClock *phases) {
  // EndScene may only pair with a BeginScene that succeeded, and it has to come before the
  // present.
  if (sceneBegan) device->EndScene();
  LapPhase(phases, PhaseDrawing);
  // The lost frame is not drawn again; the next one draws normally.
  if (framework->PresentFrame() == DDERR_SURFACELOST) framework->RecoverSurfaces();
  // Lapped after any recovery, so time spent restoring lost surfaces counts as present time.
  LapPhase(phases, PhasePresent);
}
