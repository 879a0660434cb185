// Test pictures in colour: a game palette with known duplicates, and PNG
// files of any colour type written sample by sample.
#pragma once

#include <zlib.h>

#include <string>
#include <vector>

#include "palette.h"

// Every entry a colour of its own at 8 and at 6 bits, except: 0, 32 and 64
// are black, and 15 is the grey that old PCX sheets gave colour 0.
inline palette_bytes test_palette_bytes() {
  palette_bytes bytes{};
  for (int i = 0; i < 256; ++i) {
    rgb c{uint8_t((i & 15) << 4 | 8), uint8_t((i >> 4) << 4 | 8), 128};
    if (i == 0 || i == 32 || i == 64) c = {0, 0, 0};
    if (i == 15) c = {96, 96, 96};
    bytes[size_t(3 * i)] = c[2];
    bytes[size_t(3 * i + 1)] = c[1];
    bytes[size_t(3 * i + 2)] = c[0];
  }
  return bytes;
}

// Shaped like the game's palettes: entry 0 is the only black, no two
// entries are alike even at 6 bits, entry 202 is grey 24 at 6 bits (the
// background of PCX sheets from earlier versions), 1 to 4 are the darkest
// greys and 255 is white. The other 8-bit values are none that a PCX file
// holds for their 6 bits, so a sheet converted from a PCX shows other
// colours. tilepak/tests/paint/paint_tool.py writes the same palette.
inline palette_bytes game_shaped_palette_bytes() {
  auto eight = [](int s) {
    for (int v = (s << 2) + 1;; ++v)
      if (v != (s << 2 | s >> 4) && v != (s * 255 + 31) / 63) return uint8_t(v);
  };
  palette_bytes bytes{};
  for (int i = 1; i < 256; ++i) {
    int six[3] = {(i & 7) * 9, (i >> 3 & 7) * 9, (i >> 6) * 20};
    if (i <= 4 || i == 202) six[0] = six[1] = six[2] = i == 202 ? 24 : i;
    for (int k = 0; k < 3; ++k) bytes[size_t(3 * i + 2 - k)] = i == 255 ? 255 : eight(six[k]);
  }
  return bytes;
}

inline void append_be32(std::string& s, uint32_t v) {
  for (int i = 3; i >= 0; --i) s += char(v >> (8 * i));
}

inline void put_chunk(std::string& png, const char* type, const std::string& data) {
  append_be32(png, uint32_t(data.size()));
  const std::string body = std::string(type, 4) + data;
  png += body;
  append_be32(png, uint32_t(crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()))));
}

// A PNG of any colour type at 8 or 16 bits, interlaced or not, unfiltered:
// `sample(x, y, channel)` gives each sample.
template <typename Sample>
std::string raw_png(int w, int h, int colour_type, int depth, bool interlaced, Sample sample,
                    const std::string& trns = "") {
  const int channels = colour_type == 0 ? 1 : colour_type == 2 ? 3 : colour_type == 4 ? 2 : 4;
  struct pass { int x0, y0, dx, dy; };
  const std::vector<pass> passes =
      interlaced ? std::vector<pass>{{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                     {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}}
                 : std::vector<pass>{{0, 0, 1, 1}};
  std::string raw;
  for (const pass& p : passes) {
    if (p.x0 >= w) continue;
    for (int y = p.y0; y < h; y += p.dy) {
      raw += '\0';
      for (int x = p.x0; x < w; x += p.dx)
        for (int c = 0; c < channels; ++c) {
          const int v = sample(x, y, c);
          if (depth == 16) raw += char(v >> 8);
          raw += char(v & 0xFF);
        }
    }
  }
  std::string z(compressBound(uLong(raw.size())), '\0');
  uLongf z_size = uLongf(z.size());
  compress(reinterpret_cast<Bytef*>(&z[0]), &z_size, reinterpret_cast<const Bytef*>(raw.data()),
           uLong(raw.size()));
  z.resize(z_size);
  std::string png = "\x89PNG\r\n\x1a\n", ihdr;
  append_be32(ihdr, uint32_t(w));
  append_be32(ihdr, uint32_t(h));
  ihdr += {char(depth), char(colour_type), 0, 0, char(interlaced ? 1 : 0)};
  put_chunk(png, "IHDR", ihdr);
  if (!trns.empty()) put_chunk(png, "tRNS", trns);
  put_chunk(png, "IDAT", z);
  put_chunk(png, "IEND", "");
  return png;
}
