/*
 * Builds a floor block's sub-tile area and places each sub-tile header into its slot.
 * build_floor_block reads all 25 diamonds once and keeps the non-empty ones. It reserves one
 * header slot for each kept diamond, then appends each kept diamond's data after the slots.
 * record_subtile fills in the lengths and offset and moves the coded header into its slot.
 */
#include <algorithm>

#include "block_builders.h"
#include "subtile.h"

void record_subtile(byte_buffer& area, size_t base, int k, size_t start,
                    subtile_header& h) {
  h.data_length = int32_t(area.size() - start);
  // The offset counts from the area's start, so it includes the header slots. For example, the
  // first data after 3 slots has offset 3 * subtile_header_size.
  h.data_offset = int32_t(start - base);
  // Coded past the end and moved into its slot: no buffer of its own.
  const size_t end = area.size();
  encode_subtile_header(area, h);
  std::copy(area.begin() + ptrdiff_t(end), area.end(),
            area.begin() + ptrdiff_t(base + size_t(k) * subtile_header_size));
  // Coding the header at the end and then shrinking back leaves the data bytes untouched.
  area.resize(end);
}

void build_floor_block(byte_buffer& area, int64_t area_start,
                       const image8* sheet, int64_t x0, int64_t y0,
                       block_header& block) {
  // Each diamond is read once: the read decides presence, then the coding.
  std::array<diamond_view, floor_positions.size()> views;
  std::array<bool, floor_positions.size()> present{};
  int n = 0;
  for (size_t i = 0; i < floor_positions.size(); ++i) {
    const floor_position& p = floor_positions[i];
    view_diamond(sheet, x0 + p.x, y0 + p.y, views[i]);
    present[i] = !diamond_view_empty(views[i]);
    n += present[i];
  }
  const size_t base = area.size();
  // The slots are reserved before any data, so the headers come first and the data follows, as the
  // area's layout needs.
  area.resize(base + size_t(n) * subtile_header_size);

  int k = 0;
  for (size_t i = 0; i < floor_positions.size(); ++i) {
    if (!present[i]) continue;
    const floor_position& p = floor_positions[i];
    const size_t start = area.size();
    subtile_header h;
    h.format = append_diamond(area, views[i]);
    h.x = int16_t(p.x);
    h.y = int16_t(p.y);
    h.grid_x = uint8_t(p.grid_x);
    h.grid_y = uint8_t(p.grid_y);
    record_subtile(area, base, k++, start, h);
  }

  block.subtiles_offset = int32_t(area_start);
  // With no diamond present, both the length and the count are 0, though the offset is still set
  // to area_start.
  block.subtiles_length = n > 0 ? int32_t(area.size() - base) : 0;
  block.subtile_count = k;
  block.height = floor_height;
  block.width = floor_width;
}
