// pcxremap run as a user runs it, and the images, maps and palettes its
// tests give it.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "fixtures.h"
#include "image_file.h"
#include "library_images.h"
#include "pcx_io.h"
#include "run.h"

inline const std::string program = PCXREMAP_PATH;

// A palette with a different colour at every index, on the library's scale.
inline void sample_palette(palette6 pal) {
  for (int i = 0; i < palette_size; ++i) {
    pal[i].r = uint8_t(i % 64);
    pal[i].g = uint8_t((i * 3 + 7) % 64);
    pal[i].b = uint8_t((i * 5 + 11) % 64);
  }
}

inline std::string to_string(const byte_buffer& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

// An 8-bit PCX whose pixels cycle through the given values.
inline std::string make_pcx(const std::vector<int>& values, int w = 7, int h = 5) {
  bitmap_ptr b = make_sheet(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      put_pixel(b.get(), x, y, values[(y * w + x) % values.size()]);
  palette6 pal;
  sample_palette(pal);
  return to_string(encode_pcx(b.get(), pal));
}

// Written by the library, whose coder writes 24-bit bitmaps too.
inline std::string make_24_bit_pcx() {
  library_bitmap_ptr b(create_bitmap_ex(24, 4, 4));
  clear_to_color(b.get(), makecol24(200, 100, 50));
  palette6 ours;
  sample_palette(ours);
  PALETTE pal;
  library_palette(ours, pal);
  return to_string(library_pcx::save(b.get(), pal));
}

inline std::string colormap_text(const std::array<int, 256>& values) {
  std::string s;
  for (int v : values) s += std::to_string(v) + "\n";
  return s;
}

inline std::array<int, 256> identity_map() {
  std::array<int, 256> m;
  for (int i = 0; i < 256; ++i) m[i] = i;
  return m;
}

inline std::string palette_file(const std::vector<std::array<int, 4>>& colours) {
  std::string bytes(768, char(255));
  for (const auto& c : colours) {  // index, blue, green, red
    bytes[3 * c[0]] = char(c[1]);
    bytes[3 * c[0] + 1] = char(c[2]);
    bytes[3 * c[0] + 2] = char(c[3]);
  }
  return bytes;
}

struct image_contents {
  std::vector<int> pixels;
  std::vector<int> palette;  // r, g, b of every index
};

inline image_contents load_image(const std::string& path) {
  palette6 pal;
  const bitmap_ptr b = load_image_file(path, pal).bitmap;
  image_contents img;
  if (!b) return img;
  for (int y = 0; y < b->h; ++y)
    for (int x = 0; x < b->w; ++x) img.pixels.push_back(pixel_at(b.get(), x, y));
  for (int i = 0; i < palette_size; ++i) {
    img.palette.push_back(pal[i].r);
    img.palette.push_back(pal[i].g);
    img.palette.push_back(pal[i].b);
  }
  return img;
}
