// The nearest colour of the game palette, for colours it lacks, as the eye
// sees them: in OKLab, where equal distances look about equally different,
// which plain RGB distances do not in dark colours, where most of the
// game's palettes lie.
//
// OKLab of an 8-bit sRGB colour: each channel's transfer undone
// (c <= 0.04045 ? c / 12.92 : ((c + 0.055) / 1.055)^2.4), then
//   l = 0.4122214708 r + 0.5363325363 g + 0.0514459929 b
//   m = 0.2119034982 r + 0.6806995451 g + 0.1073969566 b
//   s = 0.0883024619 r + 0.2817188376 g + 0.6299787005 b
//   L = 0.2104542553 l' + 0.7936177850 m' - 0.0040720468 s'
//   a = 1.9779984951 l' - 2.4285922050 m' + 0.4505937099 s'
//   b = 0.0259040371 l' + 0.7827717662 m' - 0.8086757660 s'
// with l', m', s' the cube roots of l, m, s. Black is L 0, white L 1.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "palette.h"

struct oklab {
  double l = 0, a = 0, b = 0;
};

// Computed with +, -, *, / and exact scalings alone, never the C
// library's pow or cbrt, whose last bits differ between systems: the page,
// Windows and Linux must choose the same entry for every colour.
oklab oklab_of(const rgb& c);
// Squared Euclidean, the distance compared.
double squared_distance(const oklab& p, const oklab& q);
// A channel's linear light, 0 to 1.
double linear_light(uint8_t channel);
// The 8-bit value whose linear light is nearest, for a value clamped to 0 to 1.
uint8_t encoded_channel(double linear);

// A distance as a modder reads it: per cent of the way from black to
// white, in tenths ("9.1").
std::string percent_text(double squared);

// Entries 1 to 255 of a palette at its 8 bits; entry 0, transparent in the
// game, is never chosen.
class nearest_colour {
 public:
  explicit nearest_colour(const std::array<rgb, 256>& palette);

  // The nearest entry; on a tie the lower index.
  uint8_t search(const oklab& q) const;
  const oklab& lab_of_entry(size_t i) const { return lab_[i]; }
  const rgb& colour_of_entry(size_t i) const { return palette_[i]; }

  // The same, remembered for each colour met: a sheet repeats its colours.
  uint8_t index_of(const rgb& c);

  // index_of, telling whether the colour is met for the first time since
  // the last start_count, and then its squared distance to that entry.
  struct found {
    uint8_t index;
    bool first;
    double distance;
  };
  found count(const rgb& c);
  void start_count();

 private:
  // A slot holds colour << 8 | index; 0 is empty, as no index is 0.
  uint8_t find(const rgb& c);

  std::array<rgb, 256> palette_;
  std::array<oklab, 256> lab_{};
  std::array<uint8_t, 255> by_lightness_{};  // entries 1 to 255 by L, then index
  std::array<double, 255> lightness_{};
  // A picture may hold every one of the 2^24 colours: the slots stop at
  // 2^21 of 4 bytes, 8 MiB, and are forgotten when full; the colours met
  // are a bit each, 2 MiB.
  std::vector<uint32_t> slots_;
  size_t used_ = 0;
  std::vector<uint64_t> met_;
};
