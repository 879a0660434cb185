/*
 * Reads a game palette into 256 colours and builds, from a 256-value colour map, a table of new
 * pixel values that remap_pixels applies to an 8-bit bitmap. Only map entries equal to no_search
 * use the palette, to find the nearest colour among indices that the map keeps non-negative. Index
 * 0 is never remapped and never chosen.
 */
#include "remap.h"

#include <climits>

#include "file_system.h"

game_palette parse_game_palette(const std::vector<unsigned char>& bytes) {
  auto byte_at = [&](size_t i) { return i < bytes.size() ? int(bytes[i]) : -1; };
  game_palette pal;
  for (size_t i = 0; i < pal.size(); ++i) {
    pal[i].blue = byte_at(3 * i);
    pal[i].green = byte_at(3 * i + 1);
    pal[i].red = byte_at(3 * i + 2);
  }
  return pal;
}

bool read_game_palette(const std::string& path, game_palette& pal) {
  std::vector<unsigned char> bytes;
  // A short file is fine.
  if (read_input_file(path, bytes, game_palette_bytes) != input_fault::none) return false;
  pal = parse_game_palette(bytes);
  return true;
}

namespace {

int distance(const game_colour& a, const game_colour& b) {
  const int r = a.red - b.red, g = a.green - b.green, bl = a.blue - b.blue;
  // Squared channel differences, with green weighted most. Channels run from -1 to 255, so the sum
  // stays well within int.
  return 76 * r * r + 150 * g * g + 28 * bl * bl;
}

bool is_candidate(const colormap& map, int j) { return j != 0 && map[j] >= 0; }

int nearest_candidate(const colormap& map, const game_palette& pal, int k) {
  int choice = 0;
  int best = INT_MAX;
  for (int j = 1; j < 256; ++j) {
    if (!is_candidate(map, j)) continue;
    const int d = distance(pal[k], pal[j]);
    if (d < best) {  // strictly, so a tie keeps the lower index
      best = d;
      choice = j;
    }
  }
  return choice;
}

}  // namespace

remap_table build_remap_table(const colormap& map, const game_palette& pal) {
  // The table starts zeroed and k starts at 1, so pixel 0 always stays 0.
  remap_table table{};
  for (int k = 1; k < 256; ++k) {
    const int64_t v = map[k];
    if (v >= 0)
      table[k] = v;
    else if (v == no_search)
      table[k] = nearest_candidate(map, pal, k);
    else
      table[k] = -v;
  }
  return table;
}

void remap_pixels(image8* bitmap, const remap_table& table) {
  for (int y = 0; y < bitmap->h; ++y) {
    unsigned char* row = bitmap->line[y];
    for (int x = 0; x < bitmap->w; ++x) row[x] = uint8_t(table[row[x]]);
  }
}
