// The texture registry: named source images and the texture surfaces made from them.
#include "d3d/texture_registry.h"

#include <cstdlib>
#include <cstring>

// Keeps source images in a linked list and turns them into texture surfaces the device accepts. A
// rebuild finds the entry by name, releases its old surface, picks a pixel format and size from
// what the device reports, creates the surface and scales the bitmap or pixel array into it.
// Dropping the surfaces leaves the sources in place, so a later rebuild can start from them;
// removing an entry frees both. The functions share this list head.
TextureEntry *textureRegistry = nullptr;

namespace {

// The variable exists for its initialiser, which registers the clean-up while the program's static
// objects are being set up.
const int clearAtExit = atexit(ClearTextureRegistry);

struct WantedFormat {
  DWORD bitCount;
  DWORD wantAlpha;
  DDPIXELFORMAT found;  // dwSize stays 0 until a format matches
};

// Returning D3DENUMRET_OK moves on to the next format and D3DENUMRET_CANCEL ends the enumeration,
// so the first match in the device's order wins.
HRESULT CALLBACK MatchTextureFormat(DDPIXELFORMAT *format, void *context) {
  WantedFormat &wanted = *static_cast<WantedFormat *>(context);
  constexpr DWORD unusable = DDPF_PALETTEINDEXED1 | DDPF_PALETTEINDEXED2 | DDPF_PALETTEINDEXED4 |
                             DDPF_PALETTEINDEXED8 | DDPF_LUMINANCE | DDPF_BUMPDUDV | DDPF_FOURCC;
  if (!(format->dwFlags & DDPF_RGB) || (format->dwFlags & unusable)) return D3DENUMRET_OK;
  if (format->dwRGBBitCount != wanted.bitCount) return D3DENUMRET_OK;
  bool alpha = (format->dwFlags & DDPF_ALPHAPIXELS) != 0;
  if ((wanted.wantAlpha == 1 && !alpha) || (wanted.wantAlpha == 0 && alpha)) return D3DENUMRET_OK;
  wanted.found = *format;
  return D3DENUMRET_CANCEL;
}

// The 8-bit channel value placed in the bits of mask.
DWORD ToChannel(DWORD value, DWORD mask) {
  // A format without alpha has an alpha mask of 0; the search for the lowest set bit below would
  // not end on it.
  if (mask == 0) return 0;
  int shift = 0;
  while (!(mask & (1u << shift))) ++shift;
  int width = 0;
  while (shift + width < 32 && (mask & (1u << (shift + width)))) ++width;
  // Narrow channels keep the top bits: 200 under mask 0xF800 (shift 11, width 5) becomes 200 >> 3
  // = 25, stored as 0xC800. A 1-bit alpha is therefore set from 128 upwards.
  DWORD scaled = width >= 8 ? value << (width - 8) : value >> (8 - width);
  return (scaled << shift) & mask;
}

// The largest size the device takes that is no larger than wanted (powers of two if it must).
DWORD FitSize(DWORD wanted, DWORD minimum, DWORD maximum, bool powerOfTwo) {
  DWORD size = wanted;
  if (powerOfTwo) {
    size = 1;
    while (size * 2 <= wanted) size *= 2;
  }
  // A maximum of 0 counts as no limit. The minimum is applied last and wins over the other steps:
  // 200 becomes 128 as a power of two, then 256 if that is the minimum.
  if (maximum != 0 && size > maximum) size = maximum;
  return size < minimum ? minimum : size;
}

HRESULT FillFromPixels(const TextureEntry &entry, IDirectDrawSurface7 *surface) {
  DDSURFACEDESC2 desc = {};
  desc.dwSize = sizeof desc;
  HRESULT result = surface->Lock(nullptr, &desc, DDLOCK_WAIT | DDLOCK_WRITEONLY, nullptr);
  if (FAILED(result)) return result;
  const DDPIXELFORMAT &format = desc.ddpfPixelFormat;
  DWORD bytesPerPixel = format.dwRGBBitCount / 8;
  for (DWORD y = 0; y < desc.dwHeight; ++y) {
    // Rows are lPitch bytes apart, which can be more than width × bytesPerPixel.
    BYTE *row = static_cast<BYTE *>(desc.lpSurface) + y * desc.lPitch;
    for (DWORD x = 0; x < desc.dwWidth; ++x) {
      // Nearest-sample scaling by integer division: from 100 source columns to 64, column 63 reads
      // 63 * 100 / 64 = 98, so the index stays inside the source row.
      DWORD source = entry.pixels[(y * entry.height / desc.dwHeight) * entry.width +
                                  x * entry.width / desc.dwWidth];
      DWORD red = source >> 24, green = (source >> 16) & 0xFF, blue = (source >> 8) & 0xFF;
      DWORD alpha = source & 0xFF;
      // Setting the alpha byte to 0xFF lets the two tests compare colour alone, whatever alpha the
      // source carries.
      DWORD colour = source | 0xFF;
      if (((entry.flags & TransparentWhite) && colour == 0xFFFFFFFF) ||
          ((entry.flags & TransparentBlack) && colour == 0x000000FF)) {
        alpha = 0;
      }
      DWORD value = ToChannel(red, format.dwRBitMask) | ToChannel(green, format.dwGBitMask) |
                    ToChannel(blue, format.dwBBitMask) | ToChannel(alpha, format.dwRGBAlphaBitMask);
      // Copies the low-order bytes, which come first in memory on x86: two of the four for a
      // 16-bit format.
      memcpy(row + x * bytesPerPixel, &value, bytesPerPixel);
    }
  }
  return surface->Unlock(nullptr);
}

HRESULT FillFromBitmap(const TextureEntry &entry, IDirectDrawSurface7 *surface) {
  DDSURFACEDESC2 desc = {};
  desc.dwSize = sizeof desc;
  surface->GetSurfaceDesc(&desc);
  HDC surfaceDc;
  HRESULT result = surface->GetDC(&surfaceDc);
  if (FAILED(result)) return result;
  HDC bitmapDc = CreateCompatibleDC(nullptr);
  HGDIOBJ previous = SelectObject(bitmapDc, entry.bitmap);
  StretchBlt(surfaceDc, 0, 0, desc.dwWidth, desc.dwHeight, bitmapDc, 0, 0, entry.width,
             entry.height, SRCCOPY);
  // The bitmap still belongs to the entry, so it is deselected before the DC goes; GDI does not
  // delete a bitmap that is selected into a DC.
  SelectObject(bitmapDc, previous);
  DeleteDC(bitmapDc);
  return surface->ReleaseDC(surfaceDc);
}

// Overwrites entry.surface without releasing it, so the caller must have released the old one, as
// RebuildTexture does. If filling fails, the new surface stays in the entry for a later rebuild,
// drop or removal to release.
HRESULT MakeTextureSurface(TextureEntry &entry, IDirect3DDevice7 *device) {
  D3DDEVICEDESC7 caps = {};
  HRESULT result = device->GetCaps(&caps);
  if (FAILED(result)) return result;

  WantedFormat wanted = {};
  // Force32Bit wins if both force flags are set. Without them a 24-bit source asks for 32 bits and
  // an 8-bit source for 16.
  wanted.bitCount = (entry.flags & Force32Bit)   ? 32
                    : (entry.flags & Force16Bit) ? 16
                    : entry.bitDepth > 16        ? 32
                                                 : 16;
  // Colour-keyed transparency is stored as alpha 0, so it needs a format with alpha bits whatever
  // the entry asks for.
  wanted.wantAlpha = (entry.flags & (TransparentWhite | TransparentBlack)) ? 1 : entry.wantAlpha;
  device->EnumTextureFormats(MatchTextureFormat, &wanted);
  // The other depth is tried only when none was forced; the alpha requirement stays the same for
  // the second pass.
  if (wanted.found.dwSize == 0 && !(entry.flags & (Force32Bit | Force16Bit))) {
    wanted.bitCount = wanted.bitCount == 32 ? 16 : 32;
    device->EnumTextureFormats(MatchTextureFormat, &wanted);
  }
  if (wanted.found.dwSize == 0) return DDERR_INVALIDPIXELFORMAT;

  // DirectDraw is reached through the render target. Both calls add a reference, and both are
  // released here; one left over would keep DirectDraw or the surface alive after the display is
  // closed.
  IDirectDrawSurface7 *target = nullptr;
  result = device->GetRenderTarget(&target);
  if (FAILED(result)) return result;
  IDirectDraw7 *directDraw = nullptr;
  result = target->GetDDInterface(reinterpret_cast<void **>(&directDraw));
  target->Release();
  if (FAILED(result)) return result;

  bool powerOfTwo = (caps.dpcTriCaps.dwTextureCaps & D3DPTEXTURECAPS_POW2) != 0;
  DDSURFACEDESC2 desc = {};
  desc.dwSize = sizeof desc;
  desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT | DDSD_TEXTURESTAGE;
  desc.dwWidth = FitSize(entry.width, caps.dwMinTextureWidth, caps.dwMaxTextureWidth, powerOfTwo);
  desc.dwHeight =
      FitSize(entry.height, caps.dwMinTextureHeight, caps.dwMaxTextureHeight, powerOfTwo);
  // The larger side shrinks to the smaller, so 256 × 64 becomes 64 × 64. The fill then squeezes
  // the whole image in rather than cropping it.
  if (caps.dpcTriCaps.dwTextureCaps & D3DPTEXTURECAPS_SQUAREONLY) {
    desc.dwWidth = desc.dwHeight = desc.dwWidth < desc.dwHeight ? desc.dwWidth : desc.dwHeight;
  }
  desc.dwTextureStage = entry.stage;
  desc.ddpfPixelFormat = wanted.found;
  desc.ddsCaps.dwCaps = DDSCAPS_TEXTURE;
  // Hardware devices let the platform place and restore the texture; others read system memory.
  if (caps.dwDevCaps & D3DDEVCAPS_HWRASTERIZATION) {
    desc.ddsCaps.dwCaps2 = DDSCAPS2_TEXTUREMANAGE;
  } else {
    desc.ddsCaps.dwCaps |= DDSCAPS_SYSTEMMEMORY;
  }
  result = directDraw->CreateSurface(&desc, &entry.surface, nullptr);
  directDraw->Release();
  if (FAILED(result)) {
    entry.surface = nullptr;
    return result;
  }
  // The bitmap takes precedence over the pixel array. An entry with neither succeeds with its
  // surface unfilled.
  if (entry.bitmap != nullptr) return FillFromBitmap(entry, entry.surface);
  if (entry.pixels != nullptr) return FillFromPixels(entry, entry.surface);
  return 0;
}

}  // namespace

TextureEntry *LookupTexture(const char *name) {
  for (TextureEntry *entry = textureRegistry; entry != nullptr; entry = entry->next) {
    if (lstrcmpiA(entry->name, name) == 0) return entry;
  }
  return nullptr;
}

HRESULT RebuildTexture(const char *name, IDirect3DDevice7 *device) {
  TextureEntry *entry = LookupTexture(name);
  if (entry == nullptr) return DDERR_NOTFOUND;
  // Clearing the pointer matters because creation can fail before a new surface is stored, and the
  // entry would then keep a released one.
  if (entry->surface != nullptr) {
    entry->surface->Release();
    entry->surface = nullptr;
  }
  return MakeTextureSurface(*entry, device);
}

HRESULT RebuildAllTextures(IDirect3DDevice7 *device) {
  for (TextureEntry *entry = textureRegistry; entry != nullptr; entry = entry->next) {
    RebuildTexture(entry->name, device);
  }
  return 0;
}

HRESULT DropTextureSurfaces() {
  for (TextureEntry *entry = textureRegistry; entry != nullptr; entry = entry->next) {
    if (entry->surface != nullptr) {
      entry->surface->Release();
      entry->surface = nullptr;
    }
  }
  return 0;
}

void RemoveTexture(TextureEntry *entry) {
  if (entry->surface != nullptr) entry->surface->Release();
  entry->surface = nullptr;
  delete[] entry->pixels;
  entry->pixels = nullptr;
  DeleteObject(entry->bitmap);
  entry->bitmap = nullptr;
  // Walking the addresses of the links treats the head like any other entry: removing B from A, B,
  // C makes A's next point to C, and removing A makes textureRegistry point to B.
  for (TextureEntry **link = &textureRegistry; *link != nullptr; link = &(*link)->next) {
    if (*link == entry) {
      *link = entry->next;
      break;
    }
  }
  // A caller walking the list must read next before calling this.
  entry->next = nullptr;
}

void ClearTextureRegistry() {
  // RemoveTexture moves the list head on, which ends the loop. Entries must come from new and
  // their pixels from new[] to match the deletes.
  while (textureRegistry != nullptr) {
    TextureEntry *head = textureRegistry;
    RemoveTexture(head);
    delete head;
  }
}
