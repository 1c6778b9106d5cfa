// A minimal PNG writer (RGB, stored deflate blocks) for the pictures tests keep for people.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace png {

// Bitwise CRC-32 with the low bit first. Inverting on entry and exit lets an earlier result be
// passed as crc to continue over more data; empty data returns crc unchanged.
inline uint32_t Crc(const uint8_t *data, size_t size, uint32_t crc = 0) {
  crc = ~crc;
  for (size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    // The mask is all ones when the low bit is set and zero otherwise, so the polynomial is
    // applied without a branch.
    for (int b = 0; b < 8; ++b) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// Most significant byte first: 350 becomes 00 00 01 5E.
inline void Put32(std::vector<uint8_t> &out, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) out.push_back(uint8_t(v >> s));
}

// The length counts the data alone, while the CRC covers type and data, hence the joined body.
inline void Chunk(std::vector<uint8_t> &out, const char *type, const std::vector<uint8_t> &data) {
  Put32(out, uint32_t(data.size()));
  std::vector<uint8_t> body(type, type + 4);
  body.insert(body.end(), data.begin(), data.end());
  out.insert(out.end(), body.begin(), body.end());
  Put32(out, Crc(body.data(), body.size()));
}

// rgba: width × height pixels of four bytes, bottom row first (OpenGL's order) when bottomUp.
inline bool WriteRgba(const std::string &path, const uint8_t *rgba, int width, int height,
                      bool bottomUp) {
  std::vector<uint8_t> raw;
  raw.reserve(size_t(height) * (1 + 3 * width));
  for (int row = 0; row < height; ++row) {
    // PNG stores the top row first, so with height 327 a bottom-up picture starts at y = 326.
    const int y = bottomUp ? height - 1 - row : row;
    raw.push_back(0);  // no filter
    for (int x = 0; x < width; ++x) {
      const uint8_t *p = rgba + (size_t(y) * width + x) * 4;
      raw.insert(raw.end(), p, p + 3);
    }
  }
  std::vector<uint8_t> z = {0x78, 0x01};
  uint32_t a = 1, b = 0;
  for (uint8_t v : raw) {
    a = (a + v) % 65521;
    b = (b + a) % 65521;
  }
  // A stored block's length has 16 bits. A 350 × 327 picture gives 343,677 raw bytes: five full
  // blocks and one of 16,002. The test for zero still emits a final block when there is no data.
  for (size_t at = 0; at < raw.size() || at == 0; at += 65535) {
    const size_t n = raw.size() - at < 65535 ? raw.size() - at : 65535;
    z.push_back(at + n == raw.size() ? 1 : 0);
    z.push_back(uint8_t(n));
    z.push_back(uint8_t(n >> 8));
    z.push_back(uint8_t(~n));
    z.push_back(uint8_t(~n >> 8));
    z.insert(z.end(), raw.begin() + at, raw.begin() + at + n);
    if (n == 0) break;
  }
  Put32(z, (b << 16) | a);
  std::vector<uint8_t> file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> header;
  Put32(header, uint32_t(width));
  Put32(header, uint32_t(height));
  header.insert(header.end(), {8, 2, 0, 0, 0});  // 8-bit RGB
  Chunk(file, "IHDR", header);
  Chunk(file, "IDAT", z);
  Chunk(file, "IEND", {});
  FILE *f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  const bool written = std::fwrite(file.data(), 1, file.size(), f) == file.size();
  // Closing comes first so that it happens even after a short write, and a failed flush counts as
  // failure.
  return std::fclose(f) == 0 && written;
}

}  // namespace png
