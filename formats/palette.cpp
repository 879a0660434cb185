#include "palette.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "fatal.h"
#include "file_system.h"

rgb colour_of(const palette_bytes& bytes, int i) {
  return {bytes[size_t(3 * i + 2)], bytes[size_t(3 * i + 1)], bytes[size_t(3 * i)]};
}

rgb six_bits(const rgb& c) { return {uint8_t(c[0] >> 2), uint8_t(c[1] >> 2), uint8_t(c[2] >> 2)}; }

namespace {

bool held(const palette_bytes& bytes, const rgb& c, bool at_six_bits) {
  for (int i = 1; i < palette_size; ++i) {
    const rgb e = colour_of(bytes, i);
    if ((at_six_bits ? six_bits(e) : e) == c) return true;
  }
  return false;
}

int distance(const rgb& a, const rgb& b) {
  int sum = 0;
  for (size_t k = 0; k < 3; ++k) sum += (a[k] - b[k]) * (a[k] - b[k]);
  return sum;
}

// The free colour nearest `from` within 6 steps a channel, the first in
// scan order among equals. Even clipped to a corner of the colour space
// that cube holds 7 x 7 x 7 = 343 colours, more than the other 255 entries
// can fill, so one is always free.
rgb nearest_free(const palette_bytes& bytes, const rgb& from, int top, bool at_six_bits) {
  rgb best = from;
  int best_distance = -1;
  for (int dr = -6; dr <= 6; ++dr)
    for (int dg = -6; dg <= 6; ++dg)
      for (int db = -6; db <= 6; ++db) {
        const int r = from[0] + dr, g = from[1] + dg, b = from[2] + db;
        if (r < 0 || g < 0 || b < 0 || r > top || g > top || b > top) continue;
        const rgb c{uint8_t(r), uint8_t(g), uint8_t(b)};
        const int d = distance(c, from);
        if ((best_distance < 0 || d < best_distance) && !held(bytes, c, at_six_bits)) {
          best = c;
          best_distance = d;
        }
      }
  return best;
}

}  // namespace

rgb pcx_background(const palette_bytes& bytes) {
  constexpr int top = 63;
  for (int d = 0; d <= top; ++d)
    for (const int g : {background_grey - d, background_grey + d}) {
      const rgb grey{uint8_t(g), uint8_t(g), uint8_t(g)};
      if (g >= 0 && g <= top && !held(bytes, grey, true)) return grey;
    }
  const uint8_t g = background_grey;
  return nearest_free(bytes, {g, g, g}, top, true);
}

rgb png_background(const palette_bytes& bytes) {
  // Free at 6 bits too, so that a sheet converted between PNG and PCX still
  // tells its background from every entry. A colour free at 6 bits is free
  // at 8; the 6-bit search always finds one (see nearest_free).
  const rgb magenta{255, 0, 255};
  if (!held(bytes, six_bits(magenta), true)) return magenta;
  const rgb cell = nearest_free(bytes, six_bits(magenta), 63, true);
  // The colour of that cell nearest magenta.
  rgb c{};
  for (size_t k = 0; k < 3; ++k)
    c[k] = uint8_t(std::clamp(int(magenta[k]), cell[k] << 2, cell[k] << 2 | 3));
  return c;
}

void palette_from_bytes(const uint8_t* bytes, size_t size, palette6 pal) {
  palette_bytes all{};
  std::copy(bytes, bytes + std::min(size, all.size()), all.begin());
  for (int i = 0; i < palette_size; ++i) {
    const rgb c = six_bits(colour_of(all, i));
    pal[i].r = c[0];
    pal[i].g = c[1];
    pal[i].b = c[2];
  }
  const rgb background = pcx_background(all);
  pal[0].r = background[0];
  pal[0].g = background[1];
  pal[0].b = background[2];
}

std::string palette_option(int argc, char** argv,
                           const std::function<void(const char* word)>& other) {
  std::string named;
  for (int i = 2; i < argc; ++i) {
    if (std::strcmp(argv[i], "-pal") != 0) {
      other(argv[i]);
      continue;
    }
    if (i + 1 >= argc) throw fatal_error("\ncan't open palette : -pal names no file\n");
    named = argv[++i];
  }
  return named;
}

bool read_palette_bytes(const std::string& path, palette_bytes& bytes) {
  std::vector<uint8_t> file;
  if (read_input_file(path, file, palette_file_size) != input_fault::none) return false;
  bytes.fill(0);
  std::copy(file.begin(), file.end(), bytes.begin());
  return true;
}

bool read_palette_file(const std::string& path, palette6 pal) {
  palette_bytes bytes;
  if (!read_palette_bytes(path, bytes)) return false;
  palette_from_bytes(bytes.data(), bytes.size(), pal);
  return true;
}

png_colours png_colours_from_bytes(const palette_bytes& bytes) {
  png_colours colours;
  for (int i = 0; i < palette_size; ++i) colours.entries.push_back(colour_of(bytes, i));
  colours.entries[0] = png_background(bytes);
  colours.alpha = {0};
  return colours;
}
