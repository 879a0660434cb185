// Test images drawn and read a point at a time: points outside an image are
// dropped when put and read as -1, and a rectangle's corners are both in it,
// in either order.
#pragma once

#include <algorithm>

#include "image.h"

inline bool inside(const image8* b, int x, int y) {
  return x >= 0 && y >= 0 && x < b->w && y < b->h;
}

inline void put_pixel(image8* b, int x, int y, int colour) {
  if (inside(b, x, y)) b->line[y][x] = uint8_t(colour);
}

inline int pixel_at(const image8* b, int x, int y) {
  return inside(b, x, y) ? b->line[y][x] : -1;
}

inline void fill_rect(image8* b, int x1, int y1, int x2, int y2, int colour) {
  const int left = std::max(0, std::min(x1, x2)), right = std::min(b->w - 1, std::max(x1, x2));
  const int top = std::max(0, std::min(y1, y2)), bottom = std::min(b->h - 1, std::max(y1, y2));
  for (int y = top; y <= bottom; ++y)
    for (int x = left; x <= right; ++x) b->line[y][x] = uint8_t(colour);
}
