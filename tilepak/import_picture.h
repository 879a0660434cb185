// A picture made into new blocks. A floor picture is cut along the game's
// floor grid, one static floor for each diamond that holds an opaque
// pixel; a wall picture, 160 pixels wide a block, stands on its base line
// at its bottom and is laid into a wall sheet as tilerip lays an upper wall
// of its size, one upper wall for each 160-pixel column that holds one.
// The blocks come out as a DT1 file of their own, built by tilepak's core
// from a table and a sheet made here, ready to be added to a set.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bytes.h"
#include "floor_grid.h"
#include "sheet_colours.h"

enum class picture_kind { floor, wall };

struct import_request {
  picture_kind kind = picture_kind::floor;
  int32_t orientation = 0;  // walls only: 1 to 14
  int32_t main_index = 0, sub_index = 0, frame_rarity = 0;
  nearest_colour* nearest = nullptr;  // null: colours the palette lacks are refused
  bool dither = false;
};

// Floors are direction 3; walls take direction 1, which the page lets the
// modder change afterwards.
constexpr int32_t floor_direction = 3;
constexpr int32_t wall_direction = 1;
constexpr int32_t min_wall_orientation = 1, max_wall_orientation = 14;
// A wall's top cell lies as far above its origin as the picture is tall,
// and a sub-tile's y is 16 bits.
constexpr int32_t max_wall_picture_height = 32768;
// As many as tilerip can rip onto one floor sheet.
constexpr int32_t max_imported_floors = 4094;

struct import_result {
  std::string problem;  // why nothing was imported; empty when it was
  byte_buffer dt1;      // the new blocks alone
  // Each block's box in the picture, in block order, and the boxes left
  // out for holding no opaque pixel; all box_width x box_height.
  std::vector<floor_place> blocks, skipped;
  int32_t box_width = 0, box_height = 0;
  int64_t holes = 0;  // transparent pixels inside the diamonds cut
  moved_colours moved;
  std::vector<std::string> lines;  // what was done, each ending in "\n"
};

// `name` as messages call the picture; `game` with its file's name.
import_result import_picture(const std::string& name, const byte_buffer& file,
                             const game_palette& game, const import_request& request);
