// Remapping an 8-bit image's pixels through a colour map, with the nearest
// colour of a game palette where the map asks for it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "colormap.h"
#include "image.h"

// 8-bit channel values as stored in the palette file; -1 for a byte past
// the end of a short file.
struct game_colour {
  int blue = -1;
  int green = -1;
  int red = -1;
};
using game_palette = std::array<game_colour, 256>;

constexpr size_t game_palette_bytes = 256 * 3;

// From the file's first 768 bytes, blue first in each entry.
game_palette parse_game_palette(const std::vector<unsigned char>& bytes);
// False when the file can't be opened or read.
bool read_game_palette(const std::string& path, game_palette& pal);

// Wider than the map's values so that the magnitude of INT32_MIN is exact;
// only the low 8 bits reach a pixel.
using remap_table = std::array<int64_t, 256>;

constexpr int no_search = -1;  // the map value that asks for the nearest colour

remap_table build_remap_table(const colormap& map, const game_palette& pal);

// Every pixel of an 8-bit bitmap, looked up once.
void remap_pixels(image8* bitmap, const remap_table& table);
