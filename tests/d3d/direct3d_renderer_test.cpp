// The Direct3D back-end against the fake platform: its set-up, its frame and its strands.
#include "d3d/direct3d_renderer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>

#include "d3d/display_framework.h"
#include "d3d/scene_math.h"
#include "draw/frame.h"
#include "draw/phase_clock.h"
#include "sim/strand_store.h"
#include "tests/d3d/directx_doubles.h"
#include "tests/d3d/test_window.h"

namespace {

// Runs the Direct3D back-end against a FakePlatform and checks the calls, matrices and vertices
// that the fake device and surfaces recorded. The base fixture starts from a typical primary
// driver and, after a test, deletes the framework and demands that no fake object is left
// referenced. The frame fixture builds on it: it fills the strand store and the head with known
// values, initialises Direct3D and clears the recorded calls and transforms. A frame then runs as
// begin, strands if the begin succeeded, and end. The timing test goes through RenderFrame
// instead, with a tick counter derived from the same records.
class Direct3DRendererTest : public ::testing::Test {
 protected:
  // The platform member has already installed the machine, since members are constructed before
  // SetUp runs; the drivers must be there before InitDirect3D lists them.
  void SetUp() override { machine.drivers = {TypicalPrimaryDriver()}; }
  void TearDown() override {
    // The framework goes first, so that its references are given back before Leaks() counts them.
    // Where a test left the pointer null, the delete does nothing.
    delete framework;
    EXPECT_EQ(machine.Leaks(), "");
  }
  // Call this only once InitDirect3D has set the device. The cast holds because, with the platform
  // installed, devices come from FakeDirect3D::CreateDevice.
  FakeDevice &Device() { return *static_cast<FakeDevice *>(device); }

  // Declared first, so it is built before the reference below binds to its machine and is
  // destroyed after the window.
  FakePlatform platform;
  FakeMachine &machine = platform.machine;
  TestWindow window{700, 420, 320, 240};  // clear of the windows the Wine tests read back
  // Owned by the fixture and deleted in TearDown; the device is only borrowed from it and must not
  // be released here.
  DisplayFramework *framework = nullptr;
  IDirect3DDevice7 *device = nullptr;
};

TEST_F(Direct3DRendererTest, SetsTheFixedStateOnThePreferredDevice) {
  ASSERT_EQ(InitDirect3D(window.handle, &framework, &device), 1);
  ASSERT_NE(framework, nullptr);
  EXPECT_EQ(device, framework->device);
  EXPECT_EQ(Device().references, 1u);  // borrowed
  EXPECT_TRUE(SameGuid(Device().guid, IID_IDirect3DTnLHalDevice));
  EXPECT_NE(framework->depthBuffer, nullptr);

  const std::vector<std::string> &calls = Device().calls;
  auto first = std::find(calls.begin(), calls.end(), "SetRenderTarget");  // the framework's last
  ASSERT_NE(first, calls.end());
  // Names alone do not tell which state was set. Read with the vectors below, the first
  // SetTransform is the projection and the second the world; the first SetRenderState turns
  // lighting on and the last six are the rest. The comparison runs to the end of the calls, so an
  // extra call fails too.
  const std::vector<std::string> expected = {"GetCaps",        "SetTransform",   "SetLight",
                                             "LightEnable",    "SetRenderState", "SetTransform",
                                             "SetRenderState", "SetRenderState", "SetRenderState",
                                             "SetRenderState", "SetRenderState", "SetRenderState"};
  EXPECT_EQ(std::vector<std::string>(first + 1, calls.end()), expected);

  ASSERT_EQ(Device().transforms.size(), 2u);
  EXPECT_EQ(Device().transforms[0].state, D3DTRANSFORMSTATE_PROJECTION);
  D3DMATRIX projection;
  MakeProjection(projection, RadiansPerDegree * 40.0f, 1.0f, 0.1f, 200.0f);
  // Compared bit by bit, so a rounding difference in a single element fails.
  EXPECT_EQ(memcmp(&Device().transforms[0].matrix, &projection, sizeof projection), 0);
  EXPECT_EQ(Device().transforms[1].state, D3DTRANSFORMSTATE_WORLD);
  const D3DMATRIX &world = Device().transforms[1].matrix;
  // Reads the matrix as 16 floats in a row: indices 0, 5, 10 and 15 are the diagonal, so this
  // demands the identity.
  for (int i = 0; i < 16; ++i) EXPECT_EQ((&world._11)[i], i % 5 == 0 ? 1.0f : 0.0f);

  ASSERT_EQ(Device().lights.size(), 1u);
  const D3DLIGHT7 &light = Device().lights[0].second;
  EXPECT_EQ(Device().lights[0].first, 0u);
  EXPECT_EQ(light.dltType, D3DLIGHT_POINT);
  const auto rgba = [](const D3DCOLORVALUE &c) { return std::vector<float>{c.r, c.g, c.b, c.a}; };
  const auto xyz = [](const D3DVECTOR &v) { return std::vector<float>{v.x, v.y, v.z}; };
  EXPECT_EQ(rgba(light.dcvDiffuse), (std::vector<float>{0.5f, 0.5f, 0.5f, 0.0f}));
  EXPECT_EQ(rgba(light.dcvAmbient), (std::vector<float>{0.3f, 0.3f, 0.3f, 0.0f}));
  EXPECT_EQ(rgba(light.dcvSpecular), (std::vector<float>{1.0f, 1.0f, 1.0f, 0.0f}));
  EXPECT_EQ(xyz(light.dvPosition), (std::vector<float>{100.0f, 100.0f, 100.0f}));
  EXPECT_EQ(xyz(light.dvDirection), (std::vector<float>{100.0f, 100.0f, 100.0f}));
  EXPECT_EQ(light.dvRange, D3DLIGHT_RANGE_MAX);
  EXPECT_EQ(light.dvAttenuation0, 1.0f);
  EXPECT_EQ(light.dvAttenuation1, 0.0f);
  EXPECT_EQ(light.dvAttenuation2, 0.0f);
  ASSERT_EQ(Device().lightsEnabled.size(), 1u);
  EXPECT_EQ(Device().lightsEnabled[0], (std::pair<DWORD, BOOL>(0, TRUE)));

  // The order counts as well as the values. Lighting comes first because it is switched on
  // together with the light, before the world transform.
  const std::vector<std::pair<D3DRENDERSTATETYPE, DWORD>> states = {
      {D3DRENDERSTATE_LIGHTING, TRUE},
      {D3DRENDERSTATE_AMBIENT, 0xFF333333},
      {D3DRENDERSTATE_DITHERENABLE, FALSE},
      {D3DRENDERSTATE_SPECULARENABLE, FALSE},
      {D3DRENDERSTATE_ZENABLE, D3DZB_TRUE},
      {D3DRENDERSTATE_ZFUNC, D3DCMP_LESSEQUAL},
      {D3DRENDERSTATE_SHADEMODE, D3DSHADE_GOURAUD}};
  EXPECT_EQ(Device().renderStates, states);
}

TEST_F(Direct3DRendererTest, ADeviceWithoutPositionalLightsIsUsedUnlit) {
  // The driver lists this one device, so the choice cannot move on to another that has lights.
  machine.drivers[0].devices = {HalDevice()};
  machine.drivers[0].devices[0].vertexProcessingCaps = 0;
  ASSERT_EQ(InitDirect3D(window.handle, &framework, &device), 1);
  EXPECT_EQ(device, framework->device);
  EXPECT_TRUE(Device().lights.empty());
  EXPECT_TRUE(Device().lightsEnabled.empty());
  // Six of the usual seven states: the lighting switch is left out along with SetLight and
  // LightEnable.
  ASSERT_EQ(Device().renderStates.size(), 6u);
  for (auto &state : Device().renderStates) EXPECT_NE(state.first, D3DRENDERSTATE_LIGHTING);
}

TEST_F(Direct3DRendererTest, FallsBackToASoftwareDevice) {
  // The device is still listed and refuses only to be created. The plain HAL device is listed too
  // and would work, yet the fallback is expected to go straight to the RGB device.
  machine.faults.brokenDevices = {IID_IDirect3DTnLHalDevice};
  ASSERT_EQ(InitDirect3D(window.handle, &framework, &device), 1);
  EXPECT_TRUE(SameGuid(Device().guid, IID_IDirect3DRGBDevice));
  EXPECT_EQ(framework->chosenDevice->hardware, 0u);
  EXPECT_EQ(machine.directDraws.size(), 3u);  // the listing's, the failed open's and this one
  // The failed open must have dropped its DirectDraw completely; the machine keeps the object, so
  // its count can still be read.
  EXPECT_EQ(machine.directDraws[1]->references, 0u);
}

TEST_F(Direct3DRendererTest, FailsWithTheFrameworkKeptForItsOwner) {
  struct Case {
    const char *what;
    // A plain function pointer is enough because the lambdas capture nothing; each gets the
    // machine as its argument.
    void (*inject)(FakeMachine &);
  };
  const Case cases[] = {
      {"8-bit display", [](FakeMachine &m) { m.displayBits = 8; }},
      {"no device at all",
       [](FakeMachine &m) {
         // These are all four devices of the typical driver, so the fallback has nothing left to
         // try.
         m.faults.brokenDevices = {IID_IDirect3DTnLHalDevice, IID_IDirect3DHALDevice,
                                   IID_IDirect3DRGBDevice, IID_IDirect3DRefDevice};
       }},
      {"no capabilities", [](FakeMachine &m) { m.faults.deviceCaps = DDERR_GENERIC; }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // Undoes the previous case, so that each one runs with its own fault alone.
    machine.faults = FakeFaults{};
    machine.displayBits = 32;
    c.inject(machine);
    framework = nullptr;
    EXPECT_EQ(InitDirect3D(window.handle, &framework, &device), 0);
    // Even a failed set-up hands over a framework, and the caller has to delete it.
    ASSERT_NE(framework, nullptr);
    delete framework;
    // Cleared so that TearDown does not delete it a second time.
    framework = nullptr;
    EXPECT_EQ(machine.Leaks(), "");
    // The device table is global: emptied, it lets the next case list its devices from the start.
    ResetDeviceTable();
  }
}

// The head and the strand store filled with values that tell every point apart.
class Direct3DFrameTest : public Direct3DRendererTest {
 protected:
  void SetUp() override {
    Direct3DRendererTest::SetUp();
    for (int i = 0; i < PointCount; ++i) {
      // Point 2, for example, gets position (2, -2, 1) and normal (2.25, -2.25, 1/3), so a swapped
      // point, axis or array shows up as a wrong number. The i + 1 in the last line keeps point 0
      // from dividing by zero.
      posX[i] = static_cast<float>(i);
      posY[i] = -static_cast<float>(i);
      posZ[i] = static_cast<float>(i) * 0.5f;
      shadeX[i] = static_cast<float>(i) + 0.25f;
      shadeY[i] = -static_cast<float>(i) - 0.25f;
      shadeZ[i] = 1.0f / static_cast<float>(i + 1);
    }
    // The head is reached through globals, so the old pointer and count are kept for TearDown
    // while the fixture's own array takes their place.
    savedHead = headMeshVertices;
    savedHeadCount = headMeshVertexCount;
    headMeshVertices = head;
    headMeshVertexCount = 220;
    ASSERT_EQ(InitDirect3D(window.handle, &framework, &device), 1);
    // Drops what the set-up recorded, so indices and counts in a test start at its first frame.
    // The lights and render states of the set-up stay recorded.
    Device().calls.clear();
    Device().transforms.clear();
  }
  void TearDown() override {
    // The array is a member and dies with the fixture; left in place, the global would point at
    // freed memory in the next test.
    headMeshVertices = savedHead;
    headMeshVertexCount = savedHeadCount;
    Direct3DRendererTest::TearDown();
  }
  void Frame(double spinAngle) {
    bool began = BeginDirect3DFrame(device, spinAngle);
    if (began) DrawStrandsDirect3D(device);
    // Called even after a failed begin, since this is the step that presents. The null stands for
    // no phase clock.
    EndDirect3DFrame(framework, device, began, nullptr);
  }

  HeadMeshVertex head[220] = {};
  HeadMeshVertex *savedHead = nullptr;
  int32_t savedHeadCount = 0;
};

// Where the OpenGL back-end puts a model point: T · Rx(135°) · Rz(s) on column vectors.
void SceneReference(double spin, const double in[3], double out[3]) {
  // Spins about z first, then tilts 135 degrees about x, then moves by (0, 1, -15). The origin
  // lands on (0, 1, -15) and (0, 0, 1) on about (0, 0.293, -15.707), whatever the spin.
  const double tilt = 135.0 * 3.14159265358979323846 / 180.0;
  double x = in[0] * std::cos(spin) - in[1] * std::sin(spin);
  double y = in[0] * std::sin(spin) + in[1] * std::cos(spin);
  double z = in[2];
  out[0] = x + 0.0;
  out[1] = y * std::cos(tilt) - z * std::sin(tilt) + 1.0;
  out[2] = y * std::sin(tilt) + z * std::cos(tilt) - 15.0;
}

TEST_F(Direct3DFrameTest, DrawsTheHeadAndEveryStrandRootFirstWithItsOwnNormals) {
  Frame(1.0);
  const std::vector<std::string> &calls = Device().calls;
  // Four calls before the scene (the clear, two transforms and the material), then BeginScene, the
  // head, one draw per strand, and EndScene.
  ASSERT_EQ(calls.size(), 4u + 1u + 1u + StrandCount + 1u);
  EXPECT_EQ(std::vector<std::string>(calls.begin(), calls.begin() + 5),
            (std::vector<std::string>{"Clear", "SetTransform", "SetTransform", "SetMaterial",
                                      "BeginScene"}));
  EXPECT_EQ(calls.back(), "EndScene");
  EXPECT_EQ(Device().clearFlags, static_cast<DWORD>(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER));
  EXPECT_EQ(Device().clearColor, 0x00FFFFFFu);
  EXPECT_EQ(Device().clearDepth, 1.0f);
  EXPECT_EQ(Device().clearStencil, 0u);
  EXPECT_EQ(Device().clearCount, 0u);
  // No rectangles and a count of zero mean that the whole target is cleared.
  EXPECT_TRUE(Device().clearRectsNull);

  const D3DMATERIAL7 &material = Device().materials.back();
  EXPECT_EQ(material.diffuse.r, 0.8f);
  EXPECT_EQ(material.diffuse.a, 1.0f);
  EXPECT_EQ(material.ambient.g, 1.0f);
  EXPECT_EQ(material.ambient.a, 1.0f);
  EXPECT_EQ(material.specular.r, 0.0f);
  EXPECT_EQ(material.power, 0.0f);

  const std::vector<FakeDevice::Draw> &draws = Device().draws;
  ASSERT_EQ(draws.size(), 1u + StrandCount);
  EXPECT_EQ(draws[0].type, D3DPT_TRIANGLESTRIP);
  EXPECT_EQ(draws[0].source, head);
  EXPECT_EQ(draws[0].count, 220u);
  for (const FakeDevice::Draw &draw : draws) {
    EXPECT_EQ(draw.fvf, static_cast<DWORD>(D3DFVF_VERTEX));
    EXPECT_EQ(draw.flags, 0u);
  }
  // Every strand has to be drawn from this same address: one buffer, refilled between draws. The
  // points are therefore checked in the copies that the fake device took at each draw.
  const void *strip = draws[1].source;
  // Mismatches are summed, so a broken layout gives one failure instead of thousands.
  int wrong = 0;
  for (int ring = 0; ring < RingCount; ++ring) {
    for (int strand = 0; strand < StrandsPerRing; ++strand) {
      // Draw 0 is the head, so the strands follow from 1 on, in the order of their root indices.
      const FakeDevice::Draw &draw = draws[1 + RootIndex(ring, strand)];
      wrong += draw.type != D3DPT_LINESTRIP || draw.count != 20 || draw.source != strip;
      for (int point = 0; point < PointsPerStrand; ++point) {
        const int i = PointIndex(ring, point, strand);
        // The copies of all draws lie one after another: the head fills 0 to 219, the first strand
        // starts at 220 and the second at 240.
        const D3DVERTEX &v = Device().vertices[draw.firstVertex + point];
        wrong += v.x != posX[i] || v.y != posY[i] || v.z != posZ[i] || v.nx != shadeX[i] ||
                 v.ny != shadeY[i] || v.nz != shadeZ[i] || v.tu != 0.0f || v.tv != 0.0f;
      }
    }
  }
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(machine.Find(SurfaceKind::Primary)->blits, 1);
}

TEST_F(Direct3DFrameTest, PlacesTheSceneAsTheOpenGlBackEndDoes) {
  // The middle angle has no exact float value and becomes 1.0f in the cast below, matching a
  // back-end that works in single precision.
  for (double spin : {0.0, 1.0000000000000007, 2.5}) {
    SCOPED_TRACE(spin);
    // Without this the indices 0 and 1 would still name the previous angle's matrices.
    Device().transforms.clear();
    Frame(spin);
    ASSERT_EQ(Device().transforms.size(), 2u);
    EXPECT_EQ(Device().transforms[0].state, D3DTRANSFORMSTATE_WORLD);
    const D3DMATRIX &world = Device().transforms[0].matrix;
    const double points[][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0.3, -2, 1.5}};
    for (const auto &p : points) {
      double expected[3];
      SceneReference(static_cast<float>(spin), p, expected);
      for (int column = 0; column < 3; ++column) {
        // Direct3D multiplies row vectors from the left, so a point's x, y and z weight the first
        // three rows and the fourth row adds the translation.
        double got = p[0] * (&world._11)[column] + p[1] * (&world._21)[column] +
                     p[2] * (&world._31)[column] + (&world._41)[column];
        EXPECT_NEAR(got, expected[column], 1e-5);
      }
    }
    EXPECT_EQ(Device().transforms[1].state, D3DTRANSFORMSTATE_VIEW);
    const D3DMATRIX &view = Device().transforms[1].matrix;
    // The view only mirrors z: a scene placed at z = -15, in front of an OpenGL eye, comes to +15,
    // in front of a Direct3D one.
    const float diagonal[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1};
    EXPECT_EQ(memcmp(&view, diagonal, sizeof diagonal), 0);
  }
}

// Where a frame's time goes: a counter that the recorded calls advance by known amounts (each
// device call 1 tick, the present's blit 1,000, the shading pass 1,000,000 once its vectors are
// there) lands each amount in its own phase, through the frame sequence the program runs.
// No component of a shading vector (a unit vector, or NaN for a degenerate one) has this value.
constexpr float NotShaded = 1234.0f;
// Points at the live records instead of copying them, so each reading sees the state of that
// moment. It is global because the clock takes a plain function without arguments.
struct FrameCounter {
  const FakeDevice *device;
  const FakeSurface *front;
  const float *shadingSentinel;  // NotShaded until the shading pass has run
};
FrameCounter frameCounter;
// After 3 device calls, no blit and a finished shading pass this gives 1,000,003. A NaN in the
// watched element compares unequal to NotShaded and so counts as shaded.
int64_t FrameTicks() {
  const FrameCounter &c = frameCounter;
  return int64_t(c.device->calls.size()) + 1000 * c.front->blits +
         (*c.shadingSentinel == NotShaded ? 0 : 1000000);
}
// Passes the frame sequence on to the real Direct3D functions. The leading :: is needed because
// the members of the same name hide the global ones.
struct RealBackEnds : FrameBackEnds {
  DisplayFramework *framework;
  IDirect3DDevice7 *device;
  RealBackEnds(DisplayFramework *f, IDirect3DDevice7 *d) : framework(f), device(d) {}
  void PresentOpenGlFrame() override {}
  bool BeginDirect3DFrame(double angle) override { return ::BeginDirect3DFrame(device, angle); }
  void DrawDirect3DStrands() override { DrawStrandsDirect3D(device); }
  void EndDirect3DFrame(bool began, PhaseClock *phases) override {
    ::EndDirect3DFrame(framework, device, began, phases);
  }
};

TEST_F(Direct3DFrameTest, EachPartOfAFrameIsTimedAsItsOwnPhase) {
  FakeSurface *front = machine.Find(SurfaceKind::Primary);
  ASSERT_NE(front, nullptr);
  // Marks the last element before the frame; the shading pass overwrites it, which is what makes
  // the counter jump.
  shadeX[PointCount - 1] = NotShaded;
  // Set before the clock is used, since FrameTicks follows all three pointers.
  frameCounter = {&Device(), front, &shadeX[PointCount - 1]};
  const int blitsBefore = front->blits;
  PhaseClock clock = {FrameTicks, 0, {}};
  clock.Restart();
  RealBackEnds backEnds(framework, device);
  double spin = 0.5;
  RenderFrame(FrameView{Direct3D, 1, 1, 2.0f, spin, &clock}, backEnds);
  ASSERT_EQ(1, front->blits - blitsBefore) << "one present";
  // Makes sure that the strands were really drawn: the equality below would also hold for a nearly
  // empty frame.
  ASSERT_GT(Device().calls.size(), size_t(StrandCount));
  // The calls were cleared in SetUp, so their number now is exactly the ticks they added during
  // this frame.
  EXPECT_EQ(int64_t(Device().calls.size()), clock.total[PhaseDrawing]);
  EXPECT_EQ(1000000, clock.total[PhaseShading]);
  EXPECT_EQ(1000, clock.total[PhasePresent]);
  EXPECT_EQ(0, clock.total[PhaseSimulation]);
  EXPECT_EQ(0, clock.total[PhaseStatus]);
}

TEST_F(Direct3DFrameTest, AFailedBeginScenePresentsTheClearedFrame) {
  machine.faults.beginScene = D3DERR_SCENE_IN_SCENE;
  Frame(0.0);
  // The failed call itself is recorded, but neither a draw nor EndScene may follow it.
  EXPECT_EQ(Device().calls, (std::vector<std::string>{"Clear", "SetTransform", "SetTransform",
                                                      "SetMaterial", "BeginScene"}));
  EXPECT_TRUE(Device().draws.empty());
  EXPECT_EQ(machine.Find(SurfaceKind::Primary)->blits, 1);
}

TEST_F(Direct3DFrameTest, ALostSurfaceIsRecoveredAndTheNextFrameDraws) {
  // The list is used up one result per present: the first frame gets the loss, the second finds it
  // empty and succeeds.
  machine.faults.presents = {DDERR_SURFACELOST};
  Frame(0.0);
  // The latest DirectDraw is the one the framework opened; the earlier one served the listing.
  FakeDirectDraw &directDraw = *machine.directDraws.back();
  EXPECT_EQ(directDraw.restores, 1);
  EXPECT_EQ(Device().draws.size(), 1u + StrandCount);  // not drawn again
  Frame(0.01);
  EXPECT_EQ(directDraw.restores, 1);
  EXPECT_EQ(Device().draws.size(), 2u * (1u + StrandCount));
  // The lost present counts as well, because the fake counts a blit before it picks the result.
  EXPECT_EQ(machine.Find(SurfaceKind::Primary)->blits, 2);
}

TEST_F(Direct3DFrameTest, OnlyALostSurfaceIsRecovered) {
  struct Case {
    const char *what;
    HRESULT present;
    int restores;
  };
  const Case cases[] = {
      {"presented", DD_OK, 0},
      {"still drawing", DDERR_WASSTILLDRAWING, 0},
      {"generic failure", DDERR_GENERIC, 0},
      {"invalid rectangle", DDERR_INVALIDRECT, 0},
      {"lost", DDERR_SURFACELOST, 1},
  };
  FakeDirectDraw &directDraw = *machine.directDraws.back();
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // The cases share one DirectDraw, so the count starts again for each.
    directDraw.restores = 0;
    machine.faults.presents = {c.present};
    Frame(0.0);
    EXPECT_TRUE(machine.faults.presents.empty());  // the frame presented once
    EXPECT_EQ(directDraw.restores, c.restores);
  }
}

}  // namespace
