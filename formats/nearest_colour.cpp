#include "nearest_colour.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

namespace {

// Newton's iteration for the n-th root of a from a start above it: the
// steps fall, in exact arithmetic, until they reach the root, so the first
// step that does not fall ends it, after the same operations everywhere.
double root_from_above(double a, int n, double r) {
  for (;;) {
    double power = 1;
    for (int k = 0; k < n - 1; ++k) power *= r;
    const double next = ((n - 1) * r + a / power) / n;
    if (!(next < r)) return r;
    r = next;
  }
}

// a = t 2^(3q) with t in [0.5, 4): the chord of the cube root across t's
// octave, raised by 2% to lie above the curve, which bends away from it by
// at most 1.3%, starts Newton's steps within 2% of the root.
double cube_root(double a) {
  if (a <= 0) return 0;
  int e = 0;
  const double m = std::frexp(a, &e);
  const int q = e >= 0 ? e / 3 : -((2 - e) / 3);
  const int r = e - 3 * q;  // 0, 1 or 2
  constexpr double octave_roots[] = {0.79370052598409973, 1.0, 1.2599210498948732,
                                     1.5874010519681994};
  const double lo = octave_roots[r], hi = octave_roots[r + 1];
  const double start = (lo + (hi - lo) * (2 * m - 1)) * 1.02;
  return root_from_above(std::ldexp(m, r), 3, start) * std::ldexp(1.0, q);
}

// x^2.4 for x in (0, 1] as x^2 times the fifth root of x^2, which 1 lies
// above.
double power_2_4(double x) {
  const double square = x * x;
  return square * root_from_above(square, 5, 1.0);
}

struct linear_table {
  std::array<double, 256> value{};
  linear_table() {
    for (int v = 0; v < 256; ++v) {
      const double c = v / 255.0;
      value[size_t(v)] = c <= 0.04045 ? c / 12.92 : power_2_4((c + 0.055) / 1.055);
    }
  }
};

const linear_table& linear() {
  static const linear_table table;
  return table;
}

uint32_t key_of(const rgb& c) { return uint32_t(c[0]) << 16 | uint32_t(c[1]) << 8 | c[2]; }

constexpr size_t max_slots = size_t(1) << 21;

// Fibonacci hashing: the product's high bits, which every bit of the key
// reaches.
size_t slot_of(uint32_t key, size_t mask) {
  return size_t(key * 0x9E3779B97F4A7C15ull >> 32) & mask;
}

}  // namespace

double linear_light(uint8_t channel) { return linear().value[channel]; }

uint8_t encoded_channel(double x) {
  // Linear light in 4096 equal steps, each narrower than the gap between
  // any two channel values: a step holds at most one of them, and the
  // nearest is that one or a neighbour.
  constexpr int steps = 4096;
  static const std::array<uint8_t, steps + 1> below_step = [] {
    std::array<uint8_t, steps + 1> t{};
    int v = 0;
    for (int s = 0; s <= steps; ++s) {
      while (v < 255 && linear().value[size_t(v + 1)] <= double(s) / steps) ++v;
      t[size_t(s)] = uint8_t(v);
    }
    return t;
  }();
  const std::array<double, 256>& v = linear().value;
  if (!(x > 0)) return 0;
  if (x >= 1) return 255;
  size_t best = below_step[size_t(x * steps)];
  while (best < 255 && v[best + 1] <= x) ++best;
  while (best > 0 && v[best] > x) --best;
  return uint8_t(best < 255 && v[best + 1] - x < x - v[best] ? best + 1 : best);
}

oklab oklab_of(const rgb& c) {
  const double r = linear_light(c[0]), g = linear_light(c[1]), b = linear_light(c[2]);
  const double l = cube_root(0.4122214708 * r + 0.5363325363 * g + 0.0514459929 * b);
  const double m = cube_root(0.2119034982 * r + 0.6806995451 * g + 0.1073969566 * b);
  const double s = cube_root(0.0883024619 * r + 0.2817188376 * g + 0.6299787005 * b);
  return {0.2104542553 * l + 0.7936177850 * m - 0.0040720468 * s,
          1.9779984951 * l - 2.4285922050 * m + 0.4505937099 * s,
          0.0259040371 * l + 0.7827717662 * m - 0.8086757660 * s};
}

double squared_distance(const oklab& p, const oklab& q) {
  const double dl = p.l - q.l, da = p.a - q.a, db = p.b - q.b;
  return dl * dl + da * da + db * db;
}

std::string percent_text(double squared) {
  // Black to white is 1 in OKLab.
  const long tenths = std::lround(std::sqrt(squared) * 1000);
  return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
}

nearest_colour::nearest_colour(const std::array<rgb, 256>& palette) : palette_(palette), slots_(1024) {
  for (size_t i = 0; i < 256; ++i) lab_[i] = oklab_of(palette[i]);
  for (size_t k = 0; k < by_lightness_.size(); ++k) by_lightness_[k] = uint8_t(k + 1);
  std::sort(by_lightness_.begin(), by_lightness_.end(), [&](uint8_t x, uint8_t y) {
    return lab_[x].l < lab_[y].l || (lab_[x].l == lab_[y].l && x < y);
  });
  for (size_t k = 0; k < by_lightness_.size(); ++k) lightness_[k] = lab_[by_lightness_[k]].l;
}

// Outwards from q's lightness, nearer lightness first: an entry whose
// lightness alone lies further than the best distance cannot be nearer,
// nor can any beyond it. Ties are kept, for the lower index.
uint8_t nearest_colour::search(const oklab& q) const {
  const ptrdiff_t n = ptrdiff_t(lightness_.size());
  ptrdiff_t hi = std::lower_bound(lightness_.begin(), lightness_.end(), q.l) - lightness_.begin();
  ptrdiff_t lo = hi - 1;
  double best = std::numeric_limits<double>::infinity();
  uint8_t chosen = 0;
  for (;;) {
    const double below = lo >= 0 ? q.l - lightness_[size_t(lo)] : 0;
    const double above = hi < n ? lightness_[size_t(hi)] - q.l : 0;
    const bool lo_open = lo >= 0 && below * below <= best;
    const bool hi_open = hi < n && above * above <= best;
    if (!lo_open && !hi_open) return chosen;
    const ptrdiff_t k = lo_open && (!hi_open || below <= above) ? lo-- : hi++;
    const uint8_t i = by_lightness_[size_t(k)];
    const double d = squared_distance(q, lab_[i]);
    if (d < best || (d == best && i < chosen)) {
      best = d;
      chosen = i;
    }
  }
}

uint8_t nearest_colour::find(const rgb& c) {
  const uint32_t key = key_of(c);
  for (;;) {
    const size_t mask = slots_.size() - 1;
    for (size_t s = slot_of(key, mask);; s = (s + 1) & mask) {
      uint32_t& here = slots_[s];
      if (here >> 8 == key && here != 0) return uint8_t(here);
      if (here != 0) continue;
      if ((used_ + 1) * 2 > slots_.size()) break;
      here = key << 8 | search(oklab_of(c));
      ++used_;
      return uint8_t(here);
    }
    // Full: twice the room, or past the limit a fresh start.
    std::vector<uint32_t> old(slots_.size() < max_slots ? slots_.size() * 2 : slots_.size());
    old.swap(slots_);
    used_ = 0;
    if (slots_.size() == old.size()) continue;
    const size_t bigger = slots_.size() - 1;
    for (const uint32_t o : old) {
      if (o == 0) continue;
      size_t s = slot_of(o >> 8, bigger);
      while (slots_[s] != 0) s = (s + 1) & bigger;
      slots_[s] = o;
      ++used_;
    }
  }
}

uint8_t nearest_colour::index_of(const rgb& c) { return find(c); }

nearest_colour::found nearest_colour::count(const rgb& c) {
  const uint8_t index = find(c);
  const uint32_t key = key_of(c);
  if (met_.empty()) met_.assign(size_t(1) << 18, 0);
  uint64_t& word = met_[key >> 6];
  const uint64_t bit = uint64_t(1) << (key & 63);
  if (word & bit) return {index, false, 0};
  word |= bit;
  return {index, true, squared_distance(oklab_of(c), lab_[index])};
}

void nearest_colour::start_count() { std::fill(met_.begin(), met_.end(), 0); }
