// What the harnesses assert: a failed check aborts, which the fuzzer and the
// replay both report.
#pragma once

#include <cstdlib>
#include <cstring>

#include "pcx_io.h"
#include "sheet_colours.h"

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

// Read by colour, every pixel shows what it showed before: an entry's
// colour at 8 bits, or at 6 where the sheet is a PCX or holds 6 bits
// written at 8; colour 0 only for a transparent entry, a background tilerip
// writes in either format, or index 0 of a sheet that nothing renumbered.
inline void check_kept_colours(const image8* before, const image8* after, const sheet_palette& p,
                               const game_palette& game, int64_t renumbered) {
  for (int y = 0; y < before->h; ++y)
    for (int x = 0; x < before->w; ++x) {
      const size_t was = before->line[y][x], now = after->line[y][x];
      check(was < p.shown.size());
      const rgb& c = p.shown[was];
      const bool six = p.pcx || eight_of_six(c);
      if (now == 0) {
        check(p.alpha_of(was) == 0 || (was == 0 && renumbered == 0) ||
              c == game.png_background ||
              (six && (six_bits(c) == game.pcx_background ||
                       six_bits(c) == six_bits(game.png_background))));
      } else {
        check(p.alpha_of(was) == 255);
        check(c == game.eight[now] || (six && six_bits(c) == game.six[now]));
      }
    }
}

// With the nearest colour, a sheet that packs without it packs the same
// and moves nothing; one that packs only with it gives each moved pixel
// the nearest entry of its colour, never 0, and keeps that colour for
// dithering.
inline void check_nearest(const image8* sheet, const sheet_palette& p, const game_palette& game,
                          const colour_reading& plain, const image8* plain_result) {
  nearest_colour nearest(game.eight);
  bitmap_ptr copy = copy_of(sheet);
  colour_rules rules;
  rules.nearest = &nearest;
  rules.keep_moved = true;
  const colour_reading r = read_by_colour(copy.get(), p, game, rules);
  if (plain.problem.empty()) {
    check(r.problem.empty() && r.moved.pixels == 0 && same_pixels(plain_result, copy.get()));
    return;
  }
  if (!r.problem.empty()) return;
  int64_t moved = 0;
  for (int y = 0; y < sheet->h; ++y)
    for (int x = 0; x < sheet->w; ++x) {
      const size_t i = size_t(y) * size_t(sheet->w) + size_t(x);
      if (r.originals.empty() || r.originals[i] == not_moved) continue;
      ++moved;
      const rgb& c = p.shown[sheet->line[y][x]];
      check(r.originals[i] == (uint32_t(c[0]) << 16 | uint32_t(c[1]) << 8 | c[2]));
      check(copy->line[y][x] != 0 && copy->line[y][x] == nearest.search(oklab_of(c)));
    }
  check(moved == r.moved.pixels);
}
