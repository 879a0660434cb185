// The tests' own OKLab, apart from the program's: the published formulas
// in double precision with the C library's pow and cbrt, and a plain search
// of every entry from 1, the first of equals kept.
#pragma once

#include <array>
#include <cmath>

#include "palette.h"

struct reference_lab {
  double l = 0, a = 0, b = 0;
};

inline reference_lab reference_oklab(const rgb& c) {
  double v[3];
  for (size_t k = 0; k < 3; ++k) {
    const double x = c[k] / 255.0;
    v[k] = x <= 0.04045 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
  }
  const double l = std::cbrt(0.4122214708 * v[0] + 0.5363325363 * v[1] + 0.0514459929 * v[2]);
  const double m = std::cbrt(0.2119034982 * v[0] + 0.6806995451 * v[1] + 0.1073969566 * v[2]);
  const double s = std::cbrt(0.0883024619 * v[0] + 0.2817188376 * v[1] + 0.6299787005 * v[2]);
  return {0.2104542553 * l + 0.7936177850 * m - 0.0040720468 * s,
          1.9779984951 * l - 2.4285922050 * m + 0.4505937099 * s,
          0.0259040371 * l + 0.7827717662 * m - 0.8086757660 * s};
}

inline double reference_distance(const reference_lab& p, const reference_lab& q) {
  return (p.l - q.l) * (p.l - q.l) + (p.a - q.a) * (p.a - q.a) + (p.b - q.b) * (p.b - q.b);
}

struct reference_palette {
  std::array<rgb, 256> colour;
  std::array<reference_lab, 256> lab;
  explicit reference_palette(const palette_bytes& bytes) {
    for (int i = 0; i < 256; ++i) {
      colour[size_t(i)] = colour_of(bytes, i);
      lab[size_t(i)] = reference_oklab(colour[size_t(i)]);
    }
  }
  int nearest(const rgb& c) const {
    const reference_lab q = reference_oklab(c);
    int best = 1;
    for (int i = 2; i < 256; ++i)
      if (reference_distance(q, lab[size_t(i)]) < reference_distance(q, lab[size_t(best)]))
        best = i;
    return best;
  }
  double distance(const rgb& c, int entry) const {
    return reference_distance(reference_oklab(c), lab[size_t(entry)]);
  }
};

// A distance as tilepak prints it: per cent of black to white, in tenths.
inline std::string reference_percent(double squared) {
  const long tenths = std::lround(std::sqrt(squared) * 1000);
  return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
}
