// The pixels and palettes sheets are held in: 8-bit images whose rows lie
// back to back, and palettes of 256 colours on the 0 to 63 scale that a PCX
// sheet's colours are compared at.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>

constexpr int palette_size = 256;

struct palette_entry {
  uint8_t r, g, b;  // 0 to 63
};
using palette6 = palette_entry[palette_size];

// The rows' starts lie in the image itself, as in the graphics library's
// bitmaps, so a loop that writes pixels finds its row in one load: a
// flexible array, which gcc and clang take in C++ as they do in C.
struct image8 {
  int w, h;
  uint8_t* line[];  // row y is line[y][0 .. w - 1]
};

struct image_release {
  void operator()(image8* image) const { std::free(image); }
};
using bitmap_ptr = std::unique_ptr<image8, image_release>;

// An image whose pixels are not set, or all 0 when cleared, or null when it
// cannot be allocated. Clearing costs nothing for the fresh pages a large
// image gets from the system.
bitmap_ptr new_image(int width, int height, bool cleared = false);

void clear_image(image8* image, uint8_t colour = 0);
