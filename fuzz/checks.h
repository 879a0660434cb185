// What the harnesses assert: a failed check aborts, which the fuzzer and the
// replay both report.
#pragma once

#include <allegro.h>

#include <cstdlib>

inline void check(bool ok) {
  if (!ok) std::abort();
}

inline bool same_pixels(BITMAP* a, BITMAP* b) {
  if (a->w != b->w || a->h != b->h) return false;
  for (int y = 0; y < a->h; ++y)
    for (int x = 0; x < a->w; ++x)
      if (a->line[y][x] != b->line[y][x]) return false;
  return true;
}
