// The texture registry: empty as the program keeps it, and with entries a test puts in.
#include "d3d/texture_registry.h"

#include <gtest/gtest.h>

#include <cstring>

#include "tests/d3d/directx_doubles.h"

namespace {

// Tests the registry, a singly linked list headed by the global textureRegistry, by hanging
// hand-built entries on it and calling the lookup, rebuild, drop and remove functions. The first
// test needs the list empty. The others run on a fake device, and their TearDown clears the list
// so that the next test starts empty again. NewEntry makes 2 × 2 entries of 32 bits with alpha,
// which a test changes where it needs another format.
TextureEntry *NewEntry(const char *name, TextureEntry *next) {
  TextureEntry *entry = new TextureEntry();
  strcpy(entry->name, name);
  entry->next = next;
  entry->width = entry->height = 2;
  entry->bitDepth = 32;
  entry->wantAlpha = 2;
  return entry;
}

TEST(TextureRegistry, EmptyAsTheProgramKeepsIt) {
  // Stops here if an earlier test left entries behind, since the rest holds only for an empty
  // list.
  ASSERT_EQ(textureRegistry, nullptr);
  // Rebuilding all of nothing succeeds, while rebuilding by name reports a missing entry.
  EXPECT_EQ(RebuildAllTextures(nullptr), 0);
  EXPECT_EQ(DropTextureSurfaces(), 0);
  EXPECT_EQ(RebuildTexture("anything", nullptr), DDERR_NOTFOUND);
  EXPECT_EQ(LookupTexture("anything"), nullptr);
  ClearTextureRegistry();
  EXPECT_EQ(textureRegistry, nullptr);
}

// A device of the fake platform whose render target makes the texture surfaces.
class TextureRegistryOnADevice : public ::testing::Test {
 protected:
  // Each step uses the pointer made by the one before, so the first failed ASSERT ends the set-up.
  void SetUp() override {
    machine.drivers = {TypicalPrimaryDriver()};
    IDirectDraw7 *directDraw = nullptr;
    ASSERT_EQ(directXEntryPoints.createDirectDraw(nullptr, reinterpret_cast<void **>(&directDraw),
                                                  IID_IDirectDraw7, nullptr),
              DD_OK);
    DDSURFACEDESC2 desc = {};
    desc.dwSize = sizeof desc;
    desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
    desc.dwWidth = desc.dwHeight = 64;
    // DDSCAPS_3DDEVICE lets the surface serve as the device's render target.
    desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE;
    ASSERT_EQ(directDraw->CreateSurface(&desc, &target, nullptr), DD_OK);
    IDirect3D7 *direct3D = nullptr;
    ASSERT_EQ(directDraw->QueryInterface(IID_IDirect3D7, reinterpret_cast<void **>(&direct3D)),
              S_OK);
    ASSERT_EQ(direct3D->CreateDevice(IID_IDirect3DHALDevice, target, &device), D3D_OK);
    // Only the device and its target are kept for the tests; TearDown releases them.
    direct3D->Release();
    directDraw->Release();
  }
  void TearDown() override {
    ClearTextureRegistry();
    device->Release();
    target->Release();
    // Comes after every release, because whatever is still held would be reported as a leak.
    EXPECT_EQ(machine.Leaks(), "");
  }
  FakePlatform platform;
  // Bound to a member of platform, so it must stay declared after it.
  FakeMachine &machine = platform.machine;
  IDirectDrawSurface7 *target = nullptr;
  IDirect3DDevice7 *device = nullptr;
};

TEST_F(TextureRegistryOnADevice, LooksUpWithoutCaseAndRebuildsThroughTheName) {
  textureRegistry = NewEntry("Grain", NewEntry("other", NewEntry("GRAIN", nullptr)));
  TextureEntry *first = textureRegistry;
  TextureEntry *duplicate = first->next->next;
  // The search takes the first match from the head, so the third entry, GRAIN, stays hidden behind
  // Grain.
  EXPECT_EQ(LookupTexture("grain"), first);
  EXPECT_EQ(LookupTexture("OTHER"), first->next);

  EXPECT_EQ(RebuildAllTextures(device), 0);
  // The first "grain" was made twice (the duplicate's turn rebuilt it), the duplicate never.
  EXPECT_NE(first->surface, nullptr);
  EXPECT_NE(first->next->surface, nullptr);
  EXPECT_EQ(duplicate->surface, nullptr);
  int textures = 0;
  // Counts every texture surface made, including the replaced one: Grain, other, then Grain again.
  for (auto &surface : machine.surfaces) textures += surface->kind == SurfaceKind::Texture;
  EXPECT_EQ(textures, 3);

  EXPECT_EQ(DropTextureSurfaces(), 0);
  EXPECT_EQ(first->surface, nullptr);
  EXPECT_EQ(first->next->surface, nullptr);
}

TEST_F(TextureRegistryOnADevice, FillsTheSurfaceFromThePixels) {
  TextureEntry *entry = NewEntry("pixels", nullptr);
  entry->flags = TransparentWhite;
  // Pixels are 0xRRGGBBAA and texels 0xAARRGGBB, so alpha moves from the lowest byte to the
  // highest: 0xFF000080 becomes 0x80FF0000.
  entry->pixels = new DWORD[4]{0xFF000080, 0x00FF00FF, 0xFFFFFFFF, 0x0000FF40};
  textureRegistry = entry;
  ASSERT_EQ(RebuildTexture("pixels", device), 0);
  FakeSurface *surface = static_cast<FakeSurface *>(entry->surface);
  ASSERT_NE(surface, nullptr);
  EXPECT_EQ(surface->requested.ddsCaps.dwCaps, static_cast<DWORD>(DDSCAPS_TEXTURE));
  EXPECT_EQ(surface->requested.ddsCaps.dwCaps2, static_cast<DWORD>(DDSCAPS2_TEXTUREMANAGE));
  ASSERT_EQ(surface->memory.size(), 16u);  // transparency wants the 32-bit format with alpha
  DWORD texels[4];
  memcpy(texels, surface->memory.data(), sizeof texels);
  EXPECT_EQ(texels[0], 0x80FF0000u);
  EXPECT_EQ(texels[1], 0xFF00FF00u);
  // Only the alpha is cleared; the colour bits stay white.
  EXPECT_EQ(texels[2], 0x00FFFFFFu);  // white made transparent
  EXPECT_EQ(texels[3], 0x400000FFu);
}

TEST_F(TextureRegistryOnADevice, ScalesEachChannelIntoThe16BitFormat) {
  // The device's 16-bit texture format is 5-6-5: the top 5, 6 and 5 bits of each channel.
  struct Case {
    DWORD pixel;  // 0xRRGGBBAA
    WORD texel;
  };
  // For 0x844221FF, red 0x84 >> 3 = 16, green 0x42 >> 2 = 16 and blue 0x21 >> 3 = 4, which pack to
  // 0x8000 + 0x0200 + 4 = 0x8204. 0x070307 lies just below the first step of each channel and
  // 0x080408 exactly on it, which shows that the low bits are cut off, not rounded.
  const Case cases[] = {
      {0xFF0000FF, 0xF800}, {0x00FF00FF, 0x07E0}, {0x0000FFFF, 0x001F}, {0xFFFFFFFF, 0xFFFF},
      {0x844221FF, 0x8204}, {0x070307FF, 0x0000}, {0x080408FF, 0x0821}, {0x7F7F7FFF, 0x7BEF},
  };
  TextureEntry *entry = NewEntry("sixteen", nullptr);
  // A single row keeps the texels adjacent, so the loop below can read texel i at byte 2 × i.
  entry->width = 8;
  entry->height = 1;
  entry->bitDepth = 16;
  entry->wantAlpha = 0;
  entry->pixels = new DWORD[8];
  for (int i = 0; i < 8; ++i) entry->pixels[i] = cases[i].pixel;
  textureRegistry = entry;
  ASSERT_EQ(RebuildTexture("sixteen", device), 0);
  FakeSurface *surface = static_cast<FakeSurface *>(entry->surface);
  ASSERT_NE(surface, nullptr);
  ASSERT_EQ(surface->desc.ddpfPixelFormat.dwRGBBitCount, 16u);
  ASSERT_EQ(surface->memory.size(), 16u);
  for (int i = 0; i < 8; ++i) {
    WORD texel;
    memcpy(&texel, surface->memory.data() + 2 * i, sizeof texel);
    EXPECT_EQ(texel, cases[i].texel) << std::hex << "pixel 0x" << cases[i].pixel;
  }
}

TEST_F(TextureRegistryOnADevice, RemoveUnlinksFromAnyPlace) {
  textureRegistry = NewEntry("a", NewEntry("b", NewEntry("c", nullptr)));
  TextureEntry *middle = textureRegistry->next;
  // RemoveTexture only unlinks; the entry still belongs to the caller, who deletes it afterwards.
  RemoveTexture(middle);
  delete middle;
  EXPECT_STREQ(textureRegistry->next->name, "c");
  TextureEntry *head = textureRegistry;
  // Removing the head has to move textureRegistry itself, as no earlier entry points to it.
  RemoveTexture(head);
  delete head;
  EXPECT_STREQ(textureRegistry->name, "c");
  ClearTextureRegistry();
  EXPECT_EQ(textureRegistry, nullptr);
}

}  // namespace
