#include <algorithm>

#include "block_builders.h"
#include "subtile.h"

void write_subtile_header(byte_buffer& area, int k, const subtile_header& h) {
  byte_buffer bytes;
  bytes.reserve(subtile_header_size);
  encode_subtile_header(bytes, h);
  std::copy(bytes.begin(), bytes.end(),
            area.begin() + ptrdiff_t(k) * subtile_header_size);
}

void build_floor_block(byte_buffer& area, int64_t area_start,
                       const BITMAP* sheet, int64_t x0, int64_t y0,
                       block_header& block) {
  std::array<bool, 25> present{};
  int n = 0;
  for (size_t i = 0; i < floor_positions.size(); ++i) {
    const floor_position& p = floor_positions[i];
    present[i] = !diamond_is_empty(sheet, x0 + p.x, y0 + p.y);
    n += present[i];
  }
  area.assign(size_t(n) * subtile_header_size, 0);

  int k = 0;
  for (size_t i = 0; i < floor_positions.size(); ++i) {
    if (!present[i]) continue;
    const floor_position& p = floor_positions[i];
    const int64_t x = x0 + p.x, y = y0 + p.y;
    const size_t start = area.size();
    subtile_header h;
    if (diamond_is_opaque(sheet, x, y)) {
      write_raw_diamond(area, sheet, x, y);
      h.format = format_raw_diamond;
    } else {
      write_rle_cell(area, sheet, x, y, rle_diamond_mode);
      h.format = format_rle_floor;
    }
    h.x = int16_t(p.x);
    h.y = int16_t(p.y);
    h.grid_x = uint8_t(p.grid_x);
    h.grid_y = uint8_t(p.grid_y);
    h.data_length = int32_t(area.size() - start);
    h.data_offset = int32_t(start);
    write_subtile_header(area, k++, h);
  }

  block.subtiles_offset = int32_t(area_start);
  block.subtiles_length = n > 0 ? int32_t(area.size()) : 0;
  block.subtile_count = k;
  block.height = floor_height;
  block.width = floor_width;
}
