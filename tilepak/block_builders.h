// Cutting one block out of its sheet into a DT1 sub-tile area.
//
// Each builder appends the block's sub-tile area to `area` — sub-tile headers
// first, then their data — and sets height, width, subtiles_offset,
// subtiles_length and subtile_count of `block`. area_start is the file offset
// the area will have; (x0, y0) is the block's place on the sheet from the
// table. Appending lets the caller gather many blocks into one write.
#pragma once

#include <array>
#include <cstdint>
#include <stdexcept>

#include "bytes.h"
#include "dt1.h"

struct image8;

struct floor_position {
  int x, y;            // the diamond's box within the block
  int grid_x, grid_y;  // its cell in the 5 x 5 grid
};

// Diamonds in the order they are stored: from the bottom one upwards.
constexpr std::array<floor_position, 25> make_floor_positions() {
  std::array<floor_position, 25> p{};
  for (int i = 0; i < 25; ++i) {
    const int r = i / 5, c = i % 5;
    p[size_t(i)] = {64 + 16 * (r - c), 64 - 8 * (r + c), 4 - c, 4 - r};
  }
  return p;
}
constexpr std::array<floor_position, 25> floor_positions = make_floor_positions();

constexpr int floor_height = -128;
constexpr int floor_width = 160;

// Thrown by the wall builders for a present cell whose y, measured from the
// block's origin, does not fit the 16 bits of a sub-tile header.
struct cell_out_of_reach : std::runtime_error {
  cell_out_of_reach(int64_t sheet_y, int64_t y)
      : std::runtime_error("cell out of reach"), sheet_y(sheet_y), y(y) {}
  int64_t sheet_y;  // the cell's top on the sheet
  int64_t y;        // from the block's origin
};

void build_floor_block(byte_buffer& area, int64_t area_start,
                       const image8* sheet, int64_t x0, int64_t y0,
                       block_header& block);
void build_upper_wall(byte_buffer& area, int64_t area_start,
                      const image8* sheet, int64_t x0, int64_t y0,
                      block_header& block);
void build_lower_wall(byte_buffer& area, int64_t area_start,
                      const image8* sheet, int64_t x0, int64_t y0,
                      block_header& block);

// Sets the lengths of the sub-tile whose data was appended from `start`, and
// writes its header into slot k of the area that begins at `base`.
void record_subtile(byte_buffer& area, size_t base, int k, size_t start,
                    subtile_header& h);
