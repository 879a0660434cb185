#include <cstdint>
#include <vector>

#include "block_builders.h"
#include "image.h"
#include "subtile.h"

namespace {

constexpr int wall_columns = 5;
// Rows 0 to 3 of a lower wall: the 128 pixels above its origin line's 96.
constexpr int lower_wall_top_rows = 4;
constexpr int lower_wall_origin = 96;

// Present cells of a wall's column, one row of 5 per 32 pixels of the sheet;
// the grid grows with the sheet.
struct wall_grid {
  std::vector<std::array<bool, wall_columns>> rows;
  int count = 0;
  int max_column = -1;
  int min_row = -1;
  int max_row = -1;

  bool row_present(size_t r) const {
    for (bool cell : rows[r])
      if (cell) return true;
    return false;
  }
};

wall_grid scan_wall(const image8* sheet, int64_t x0, int64_t y0) {
  wall_grid g;
  g.rows.resize(size_t((sheet->h + cell_size - 1) / cell_size));
  for (size_t r = 0; r < g.rows.size(); ++r) {
    for (int c = wall_columns - 1; c >= 0; --c) {
      const int64_t o = int64_t(r) * cell_size, n = int64_t(c) * cell_size;
      if (cell_is_empty(sheet, x0 + n, y0 + o)) continue;
      g.rows[r][size_t(c)] = true;
      ++g.count;
      if (c > g.max_column) g.max_column = c;
      if (g.min_row < 0) g.min_row = int(r);
      g.max_row = int(r);
    }
  }
  return g;
}

// Codes the present cells of grid row r, right-hand cells first.
void emit_row(byte_buffer& area, size_t base, int& k, const wall_grid& g, size_t r,
              const image8* sheet, int64_t x0, int64_t y0, int32_t y_origin) {
  const int64_t o = int64_t(r) * cell_size;
  for (int c = wall_columns - 1; c >= 0; --c) {
    if (!g.rows[r][size_t(c)]) continue;
    const int64_t n = int64_t(c) * cell_size;
    const size_t start = area.size();
    write_rle_cell(area, sheet, x0 + n, y0 + o, rle_whole_cell_mode);
    // o runs down the whole sheet, up to 65535 - 32: from an upper wall's
    // foot (the sheet's bottom) or a lower wall's origin (96) that reaches
    // past the 16 bits of a header's y on sheets over about 32768 high.
    const int64_t y = o - y_origin;
    if (y < INT16_MIN || y > INT16_MAX) throw cell_out_of_reach(y0 + o, y);
    subtile_header h;
    h.x = int16_t(n);
    h.y = int16_t(y);
    h.format = format_rle_wall;
    record_subtile(area, base, k++, start, h);
  }
}

void finish_wall(const byte_buffer& area, size_t base, int64_t area_start,
                 const wall_grid& g, int k, block_header& block) {
  block.subtiles_offset = int32_t(area_start);
  block.subtiles_length = g.count > 0 ? int32_t(area.size() - base) : 0;
  block.subtile_count = k;
  block.width = g.count > 0 ? cell_size * (g.max_column + 1) : 0;
}

}  // namespace

void build_upper_wall(byte_buffer& area, int64_t area_start,
                      const image8* sheet, int64_t x0, int64_t y0,
                      block_header& block) {
  const wall_grid g = scan_wall(sheet, x0, y0);
  const size_t base = area.size();
  area.resize(base + size_t(g.count) * subtile_header_size);
  int k = 0;
  for (size_t r = 0; r < g.rows.size(); ++r)
    emit_row(area, base, k, g, r, sheet, x0, y0, sheet->h);
  finish_wall(area, base, area_start, g, k, block);
  block.height =
      g.count > 0 ? cell_size * (g.min_row - sheet->h / cell_size) - cell_size : 0;
}

void build_lower_wall(byte_buffer& area, int64_t area_start,
                      const image8* sheet, int64_t x0, int64_t y0,
                      block_header& block) {
  const wall_grid g = scan_wall(sheet, x0, y0);
  const size_t base = area.size();
  area.resize(base + size_t(g.count) * subtile_header_size);
  int k = 0;
  for (size_t r = g.rows.size(); r-- > 0;)
    emit_row(area, base, k, g, r, sheet, x0, y0, lower_wall_origin);
  finish_wall(area, base, area_start, g, k, block);
  block.height = g.count > 0 ? -cell_size * (g.max_row + 1) : 0;
  bool top_present = false;
  for (size_t r = 0; r < g.rows.size() && r < lower_wall_top_rows; ++r)
    top_present = top_present || g.row_present(r);
  if (!top_present) block.height += 128;
}
