/*
 * Turns a loaded tile set into four sheets and a text table. place_blocks first sorts each block
 * into a sheet kind by direction, orientation and animation, then sums each kind's width and
 * tallest height in out.plans. It checks those sizes before anything is drawn, and only then gives
 * each block its pcx_x and pcx_y and writes its table line. extract then runs draw_sheet for each
 * kind, which reads the plans and positions that placing left in the blocks and in out, so it must
 * follow place_blocks.
 */
#include "extract.h"

#include <algorithm>
#include <climits>
#include <cstdio>

#include "fatal.h"

std::string table_name_of(const std::string& output_name) {
  return output_name + ".txt";
}

std::string sheet_name_of(const std::string& output_name, int kind,
                          const char* extension) {
  return output_name + "-" + sheet_codes[size_t(kind)] + extension;
}

// A floor is direction 3 with orientation 0, or direction 5 with orientation 15. Every other block
// is a wall: upper when the orientation's high four bits are zero, so 15 on direction 3 is an
// upper wall and 16 is lower.
void classify_block(loaded_block& block) {
  const block_header& h = block.header;
  const bool floor = (h.direction == 3 && h.orientation == 0) ||
                     (h.direction == 5 && h.orientation == 15);
  if (floor && h.animated != 0) {
    block.class_bits = class_floor | class_animated_floor;
    block.kind = sheet_fa;
  } else if (floor) {
    block.class_bits = class_floor | class_static_floor;
    block.kind = sheet_fs;
  } else if ((h.orientation & 0xF0) == 0) {
    block.class_bits = class_wall | class_upper_wall;
    block.kind = sheet_wu;
  } else {
    block.class_bits = class_wall | class_lower_wall;
    block.kind = sheet_wd;
  }
}

namespace {

// Rounds up to a multiple of 32: 1 to 32 gives 32, 33 gives 64, and zero or less gives 0.
int64_t round_up_to_cells(int64_t n) { return n <= 0 ? 0 : (n + 31) / 32 * 32; }

// How far a wall's sub-tiles reach from its origin: up from it for an upper
// wall, down to the lowest point for a lower wall (from the sheet's top).
int64_t wall_reach(const loaded_block& block) {
  int64_t reach = 0;
  for (const loaded_subtile& st : block.subtiles) {
    const row_span rows = rows_put(st);
    // A sub-tile that puts no rows adds no reach.
    if (!rows.any) continue;
    const int64_t top = st.header.y + rows.top, bottom = st.header.y + rows.bottom;
    // For a top at y = -96, an upper wall reaches 96.
    reach = std::max(reach, block.kind == sheet_wu
                                ? -top
                                : lower_wall_origin_y + bottom + 1);
  }
  return reach;
}

std::string printed_size(const char* format, const std::string& name,
                         sheet_size size) {
  char buf[128];
  std::snprintf(buf, sizeof buf, format, size.width, size.height);
  return name + buf;
}

// PNG sheets keep the PCX limit, so a sheet set converts either way.
std::string too_large(const std::string& sheet_name, sheet_size size) {
  return printed_size(" would be %lli x %lli pixels, more than a pcx file can hold\n",
                      sheet_name, size);
}

std::string no_memory(const std::string& sheet_name, sheet_size size) {
  return "not enough memory for " + printed_size(" (%lli x %lli pixels)\n", sheet_name, size);
}

// Side limits are checked for every kind before any area, so a sheet too wide is reported ahead of
// one too large in pixels.
void check_sheet_sizes(const std::string& output_name, const extraction& out) {
  for (int k = 0; k < sheet_kinds; ++k) {
    const sheet_size size = size_of_sheet(out.plans[size_t(k)], k);
    if (size.width > max_pcx_side || size.height > max_pcx_side)
      throw fatal_error(too_large(sheet_name_of(output_name, k, out.sheet_extension), size));
  }
  // A bitmap is measured in an int: refused before anything is drawn.
  for (int k = 0; k < sheet_kinds; ++k) {
    const sheet_size size = size_of_sheet(out.plans[size_t(k)], k);
    // The width and height are int64, so the product cannot overflow before it is compared with
    // INT_MAX.
    if (size.width * size.height > INT_MAX)
      throw fatal_error(no_memory(sheet_name_of(output_name, k, out.sheet_extension), size));
  }
}

}  // namespace

block_row table_row_of(const loaded_block& b, int32_t index) {
  const block_header& h = b.header;
  block_row r;
  r.block = index;
  r.pcx_file = sheet_codes[size_t(b.kind)];
  r.pcx_x = b.pcx_x;
  r.pcx_y = b.pcx_y;
  r.direction = h.direction;
  r.roof_y = h.roof_y;
  r.tile_sound = h.tile_sound;
  r.animated = h.animated;
  r.orientation = h.orientation;
  r.main_index = h.main_index;
  r.sub_index = h.sub_index;
  r.frame_rarity = h.frame_rarity;
  r.unknown = h.unknown;
  for (size_t k = 0; k < r.flags.size(); ++k) r.flags[k] = h.subtile_flags[k];
  return r;
}

// Floors take one fixed band. For a wall with height -96 and no greater reach, the result is 96 +
// 32 = 128.
int64_t needed_height(const loaded_block& block) {
  if (block.class_bits & class_floor) return floor_band_height;
  const int64_t by_height = std::abs(int64_t(block.header.height)) + 32;
  return std::max(by_height, round_up_to_cells(wall_reach(block)));
}

sheet_size size_of_sheet(const sheet_plan& p, int kind) {
  const bool floor = kind == sheet_fa || kind == sheet_fs;
  // A floor sheet wraps into bands of floor_sheet_width. With next_x at 2.5 widths, the sheet is
  // one width wide and 3 bands high.
  if (floor && p.next_x > floor_sheet_width)
    return {floor_sheet_width,
            (p.next_x / floor_sheet_width + 1) * floor_band_height};
  return {p.next_x, p.sheet_height};
}

void plan_sheets(tile_set& set, extraction& out) {
  for (int k = 0; k < sheet_kinds; ++k) out.plans[size_t(k)].code = sheet_codes[size_t(k)];
  for (loaded_block& b : set.blocks) {
    classify_block(b);
    sheet_plan& p = out.plans[size_t(b.kind)];
    p.next_x += slot_width;
    p.sheet_height = std::max(p.sheet_height, needed_height(b));
  }
  // Blocks not loaded still take slots on the upper-wall sheet, with a height of at least 32. They
  // are not in set.blocks, so they get no table line and are never drawn.
  if (set.zero_blocks_not_loaded > 0) {
    sheet_plan& p = out.plans[sheet_wu];
    p.next_x += slot_width * set.zero_blocks_not_loaded;
    p.sheet_height = std::max<int64_t>(p.sheet_height, 32);
  }
}

void place_blocks(tile_set& set, const std::string& output_name,
                  extraction& out) {
  plan_sheets(set, out);
  check_sheet_sizes(output_name, out);

  // Positions are counted again in the same block order as plan_sheets, so they stay within the
  // planned widths.
  std::array<int64_t, sheet_kinds> next_x{};
  out.table = table_heading_line;
  for (size_t i = 0; i < set.blocks.size(); ++i) {
    loaded_block& b = set.blocks[i];
    const int64_t x = next_x[size_t(b.kind)];
    next_x[size_t(b.kind)] += slot_width;
    const bool floor = b.class_bits & class_floor;
    // Floors wrap into bands: x becomes the column within a band, and the band number times
    // floor_band_height becomes y.
    b.pcx_x = int32_t(floor ? x % floor_sheet_width : x);
    b.pcx_y = int32_t(floor ? x / floor_sheet_width * floor_band_height : 0);
    out.table += format_block_line(table_row_of(b, int32_t(i)));
  }
}

bitmap_ptr draw_sheet(const tile_set& set, const extraction& placed,
                      const std::string& output_name, int kind) {
  const sheet_size size = size_of_sheet(placed.plans[size_t(kind)], kind);
  // A kind with no blocks yields a null sheet.
  if (size.width == 0) return nullptr;
  bitmap_ptr sheet = make_sheet(size.width, size.height);
  if (!sheet)
    throw fatal_error(
        no_memory(sheet_name_of(output_name, kind, placed.sheet_extension), size));
  for (const loaded_block& b : set.blocks) {
    if (b.kind != kind) continue;
    // Upper walls hang from the sheet's bottom edge, lower walls from the fixed origin, and floors
    // from their band's y.
    const int64_t origin_y = kind == sheet_wu   ? sheet->h
                             : kind == sheet_wd ? lower_wall_origin_y
                                                : b.pcx_y;
    draw_block(sheet.get(), b.pcx_x, origin_y, b.subtiles);
  }
  return sheet;
}

void extract(tile_set& set, const std::string& output_name, extraction& out) {
  place_blocks(set, output_name, out);
  for (int k = 0; k < sheet_kinds; ++k)
    out.sheets[size_t(k)] = draw_sheet(set, out, output_name, k);
}
