// What the harnesses assert: a failed check aborts, which the fuzzer and the
// replay both report.
#pragma once

#include <cstdlib>
#include <cstring>

#include "pcx_io.h"

inline void check(bool ok) {
  if (!ok) std::abort();
}

inline bool same_pixels(const image8* a, const image8* b) {
  if (a->w != b->w || a->h != b->h) return false;
  for (int y = 0; y < a->h; ++y)
    for (int x = 0; x < a->w; ++x)
      if (a->line[y][x] != b->line[y][x]) return false;
  return true;
}

inline bitmap_ptr copy_of(const image8* b) {
  bitmap_ptr copy = make_sheet(b->w, b->h);
  for (int y = 0; y < b->h; ++y) std::memcpy(copy->line[y], b->line[y], size_t(b->w));
  return copy;
}
