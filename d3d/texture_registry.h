// The process-wide list of named textures, rebuilt for the device after surfaces were lost.
#pragma once

#include "d3d/directx_services.h"

// TextureEntry flags.
constexpr DWORD TransparentWhite = 1;
constexpr DWORD TransparentBlack = 2;
constexpr DWORD Force32Bit = 4;
constexpr DWORD Force16Bit = 8;

constexpr int TextureNameLength = 80;

struct TextureEntry {
  TextureEntry *next;
  char name[TextureNameLength];  // compared without regard to case
  DWORD width;
  DWORD height;
  DWORD stage;
  DWORD bitDepth;  // of the source image
  DWORD flags;
  DWORD wantAlpha;               // 1: alpha pixels required, 0: none, anything else: either
  IDirectDrawSurface7 *surface;  // owned; for the current device
  HBITMAP bitmap;                // owned
  DWORD *pixels;                 // owned; width × height of 0xRRGGBBAA, row by row
};

// The first entry, or null; nothing in this program adds one.
extern TextureEntry *textureRegistry;

TextureEntry *LookupTexture(const char *name);
// DDERR_NOTFOUND for an unknown name; otherwise the texture surface made anew for device.
HRESULT RebuildTexture(const char *name, IDirect3DDevice7 *device);
// Rebuilds every entry through its name, ignoring the results; 0.
HRESULT RebuildAllTextures(IDirect3DDevice7 *device);
// Releases every entry's surface; 0.
HRESULT DropTextureSurfaces();
// Frees what entry owns and unlinks it; the caller deletes the entry itself.
void RemoveTexture(TextureEntry *entry);
// Removes and deletes every entry; registered to run at process exit.
void ClearTextureRegistry();
