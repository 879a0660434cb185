/*
 * Turns one picture into a DT1 file of new blocks. import_picture checks the request and the
 * picture's size, then maps its colours through map_sheet. The boxes it passes are the floor-grid
 * diamonds or the 160-pixel columns that lay_floors or lay_walls examine afterwards. Those
 * functions keep the boxes holding an opaque pixel, copy them onto a new sheet laid out as tilerip
 * would, and write one block_row each. The rows become table text that compile_table builds in
 * memory. On any problem, the block lists are cleared and no DT1 is returned.
 */
#include "import_picture.h"

#include <algorithm>
#include <climits>

#include "block_builders.h"
#include "block_table.h"
#include "compile_table.h"
#include "image_file.h"
#include "sheet_mapping.h"
#include "subtile.h"

namespace {

constexpr int32_t slot_width = floor_tile_width;
constexpr int32_t floors_a_row = 5;

// For example, 1 gives "1 floor" and 3 gives "3 floors".
std::string counted(int64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// The picture's sides before its colours are read: a truecolour PNG has
// no indexed bitmap, but its checked header tells them.
bool picture_size(const byte_buffer& file, const loaded_image& image, int64_t& w, int64_t& h) {
  if (image.bitmap) {
    w = image.bitmap->w;
    h = image.bitmap->h;
    return true;
  }
  std::string reason;
  // Sizes are read from the file only for a PNG refused just for not being 256-colour, and only
  // when its header check does not find it unreadable.
  if (image.fault != image_fault::not_256_colours ||
      format_of(file.data(), file.size()) != image_format::png ||
      check_png(file.data(), file.size(), reason) == image_fault::not_readable)
    return false;
  w = be32(file.data() + 16);
  // Width and height are the big-endian words of the IHDR chunk, which follows the PNG's 8-byte
  // signature.
  h = be32(file.data() + 20);
  return true;
}

// Diamonds at x = 80a, y = 40b, a + b even, whose box lies in the picture,
// in reading order.
std::vector<floor_place> grid_places(int64_t w, int64_t h) {
  std::vector<floor_place> places;
  // Rows step half a diamond down, and a starts at b % 2 so that a + b stays even. For example, a
  // 320 x 80 picture gives only b = 0, with a = 0 and a = 2: two places.
  for (int32_t b = 0; int64_t(b) * (floor_tile_height / 2) + floor_tile_height <= h; ++b)
    for (int32_t a = b % 2; int64_t(a) * (floor_tile_width / 2) + floor_tile_width <= w; a += 2)
      places.push_back(floor_grid_place(a, b));
  return places;
}

block_row new_row(int32_t index, int kind, int32_t x, int32_t y, const import_request& r) {
  block_row row;
  row.block = index;
  row.pcx_file = sheet_codes[size_t(kind)];
  row.pcx_x = x;
  row.pcx_y = y;
  const bool floor = kind == sheet_fs;
  row.direction = floor ? floor_direction : wall_direction;
  // Floors always get orientation 0; only walls take the requested one.
  row.orientation = floor ? 0 : r.orientation;
  row.main_index = r.main_index;
  row.sub_index = r.sub_index;
  row.frame_rarity = r.frame_rarity;
  return row;
}

struct laid {
  bitmap_ptr sheet;
  std::vector<block_row> rows;
  std::vector<bool> inside;  // the picture's pixels that went into a block
};

laid lay_floors(const image8* picture, import_result& out, const import_request& request) {
  laid floors;
  floors.inside.resize(size_t(picture->w) * size_t(picture->h));
  for (const floor_place& p : grid_places(picture->w, picture->h)) {
    int64_t opaque = 0, holes = 0;
    for (int r = 0; r < floor_tile_height; ++r) {
      const pixel_span span = floor_spans()[size_t(r)];
      for (int i = span.first; i <= span.last; ++i)
        (picture->line[p.y + r][p.x + i] != 0 ? opaque : holes) += 1;
    }
    (opaque > 0 ? out.blocks : out.skipped).push_back(p);
    if (opaque == 0) continue;
    out.holes += holes;
    for (int r = 0; r < floor_tile_height; ++r) {
      const pixel_span span = floor_spans()[size_t(r)];
      for (int i = span.first; i <= span.last; ++i)
        floors.inside[size_t(p.y + r) * size_t(picture->w) + size_t(p.x + i)] = true;
    }
  }
  const int64_t n = int64_t(out.blocks.size());
  // No sheet is made for zero or too many floors; import_picture turns the missing sheet into a
  // problem.
  if (n == 0 || n > max_imported_floors) return floors;
  // The sheet tilerip would rip them to: five slots a row.
  floors.sheet = make_sheet(n > floors_a_row ? floors_a_row * slot_width : n * slot_width,
                            n > floors_a_row ? (n / floors_a_row + 1) * floor_tile_height
                                             : floor_tile_height);
  if (!floors.sheet) return floors;
  for (int32_t k = 0; k < int32_t(n); ++k) {
    const floor_place& p = out.blocks[size_t(k)];
    // Slot k sits at column k % 5 and row k / 5. For example, k = 7 lands at x = 2 * slot_width
    // and y = floor_tile_height.
    const int32_t x = k % floors_a_row * slot_width, y = k / floors_a_row * floor_tile_height;
    for (int r = 0; r < floor_tile_height; ++r) {
      const pixel_span span = floor_spans()[size_t(r)];
      for (int i = span.first; i <= span.last; ++i)
        floors.sheet->line[y + r][x + i] = picture->line[p.y + r][p.x + i];
    }
    floors.rows.push_back(new_row(k, sheet_fs, x, y, request));
  }
  return floors;
}

// Standing on the sheet's bottom edge, with the room above that tilerip
// gives an upper wall: its cells reach round_up(h, 32) above the origin,
// its height is 32 more, and its sheet 32 more again.
laid lay_walls(const image8* picture, import_result& out, const import_request& request) {
  laid walls;
  walls.inside.resize(size_t(picture->w) * size_t(picture->h));
  // import_picture has already checked that the width is a whole multiple of slot_width.
  const int64_t columns = picture->w / slot_width;
  for (int32_t c = 0; c < int32_t(columns); ++c) {
    bool opaque = false;
    for (int y = 0; y < picture->h && !opaque; ++y)
      for (int x = c * slot_width; x < (c + 1) * slot_width && !opaque; ++x)
        opaque = picture->line[y][x] != 0;
    (opaque ? out.blocks : out.skipped).push_back({c * slot_width, 0});
    // This loop runs only for an opaque column, and marks the whole column as inside.
    for (int y = 0; y < picture->h && opaque; ++y)
      for (int x = c * slot_width; x < (c + 1) * slot_width; ++x)
        walls.inside[size_t(y) * size_t(picture->w) + size_t(x)] = true;
  }
  if (out.blocks.empty()) return walls;
  // The height is rounded up to whole cells. For example, h = 100 with 32-pixel cells gives rise
  // 128, a sheet 192 tall, and a top of 92, so the picture ends on the sheet's bottom row.
  const int64_t rise = (int64_t(picture->h) + cell_size - 1) / cell_size * cell_size;
  walls.sheet = make_sheet(picture->w, rise + 2 * cell_size);
  if (!walls.sheet) return walls;
  const int64_t top = walls.sheet->h - picture->h;
  for (int y = 0; y < picture->h; ++y)
    std::copy(picture->line[y], picture->line[y] + picture->w, walls.sheet->line[top + y]);
  for (size_t k = 0; k < out.blocks.size(); ++k)
    walls.rows.push_back(new_row(int32_t(k), sheet_wu, out.blocks[k].x, 0, request));
  return walls;
}

}  // namespace

import_result import_picture(const std::string& name, const byte_buffer& file,
                             const game_palette& game, const import_request& request) {
  import_result out;
  const std::string picture = "picture " + name;
  const bool floor = request.kind == picture_kind::floor;
  // The orientation is checked before the file is decoded.
  if (!floor && (request.orientation < min_wall_orientation ||
                 request.orientation > max_wall_orientation)) {
    out.problem = "orientation " + std::to_string(request.orientation) +
                  " is no wall's that stands on its base line: a wall picture takes " +
                  std::to_string(min_wall_orientation) + " to " +
                  std::to_string(max_wall_orientation);
    return out;
  }
  palette6 pal;
  png_colours colours;
  loaded_image image = decode_image(file.data(), file.size(), pal, &colours);
  int64_t w = 0, h = 0;
  if (!picture_size(file, image, w, h)) {
    out.problem = load_problem("picture", name, image);
    return out;
  }
  out.box_width = slot_width;
  // box_height is set before the size checks, and a wall's height is clamped to fit 32 bits.
  out.box_height = floor ? floor_tile_height : int32_t(std::min<int64_t>(h, INT32_MAX));
  if (floor && (w < floor_tile_width || h < floor_tile_height)) {
    out.problem = picture + " is " + std::to_string(w) + " x " + std::to_string(h) +
                  " pixels: a floor picture holds at least one diamond of the floor grid, " +
                  "160 x 80";
    return out;
  }
  if (!floor && (w % slot_width != 0 || w == 0)) {
    out.problem = picture + " is " + std::to_string(w) +
                  " pixels wide: a wall picture is 160 pixels wide, or a multiple of 160, " +
                  "one block a column";
    return out;
  }
  if (!floor && h > max_wall_picture_height) {
    out.problem = picture + " is " + std::to_string(h) + " pixels tall, more than the " +
                  std::to_string(max_wall_picture_height) + " a wall block can hold";
    return out;
  }

  mapping_rules rules;
  rules.nearest = request.nearest;
  rules.dither = request.dither;
  rules.background_kept = false;
  // Originals are kept only when colours may be replaced, since only then can moved_within compare
  // against them.
  rules.keep_originals = request.nearest != nullptr;
  rules.noun = "picture";
  if (floor) {
    for (const floor_place& p : grid_places(w, h)) rules.blocks.push_back({sheet_fs, p.x, p.y});
  } else {
    for (int64_t x = 0; x < w; x += slot_width) rules.blocks.push_back({sheet_wu, x, 0});
  }
  mapped_sheet mapped = map_sheet(name, std::move(image), file, pal, colours, game, rules);
  if (!mapped.problem.empty()) {
    out.problem = mapped.problem;
    return out;
  }

  laid blocks = floor ? lay_floors(mapped.bitmap.get(), out, request)
                      : lay_walls(mapped.bitmap.get(), out, request);
  if (out.blocks.empty()) {
    out.problem = picture + (floor ? ": no diamond of the floor grid holds an opaque pixel"
                                   : ": no 160-pixel column holds an opaque pixel");
  } else if (int64_t(out.blocks.size()) > max_imported_floors) {
    out.problem = picture + " holds " + std::to_string(out.blocks.size()) +
                  " floors, more than the " + std::to_string(max_imported_floors) +
                  " that tilerip can rip onto one sheet";
  } else if (!blocks.sheet) {
    out.problem = "not enough memory for the blocks of " + picture;
  }
  // Nothing partial is returned along with a problem.
  if (!out.problem.empty()) {
    out.blocks.clear();
    out.skipped.clear();
    return out;
  }

  // The rows are printed as table text and parsed again by compile_table, which numbers and checks
  // them as it would a file.
  std::string table = table_heading_line;
  for (const block_row& r : blocks.rows) table += format_block_line(r);
  pak_sheets sheet;
  const int kind = floor ? sheet_fs : sheet_wu;
  // Only this kind's slot holds a sheet; the other kinds stay null.
  sheet.bitmap[size_t(kind)] = blocks.sheet.get();
  sheet.name[size_t(kind)] = picture;
  memory_dt1_output dt1;
  compile_table(table, picture, sheet, dt1);
  out.dt1 = std::move(dt1.bytes);

  std::string line = picture + ": ";
  if (floor) {
    line += counted(int64_t(out.blocks.size()), "floor", "floors") + " cut on the floor grid";
    if (!out.skipped.empty())
      line += ", " + counted(int64_t(out.skipped.size()), "diamond", "diamonds") +
              " with no opaque pixel left out";
    line += "; " + counted(out.holes, "transparent pixel", "transparent pixels") +
            " inside the floors left as holes";
  } else {
    line += counted(int64_t(out.blocks.size()), "wall", "walls") + " of " +
            std::to_string(h) + " pixels standing on the base line, orientation " +
            std::to_string(request.orientation);
    if (!out.skipped.empty())
      line += ", " + counted(int64_t(out.skipped.size()), "column", "columns") +
              " with no opaque pixel left out";
  }
  out.lines.push_back(line + "\n");
  // Only what went into the blocks: the pixels cut away do not count.
  if (!mapped.originals.empty())
    out.moved = moved_within(mapped.bitmap.get(), mapped.originals, &blocks.inside, *request.nearest);
  if (out.moved.pixels > 0)
    out.lines.push_back(moved_line("picture", name, out.moved, game, mapped.dithered));
  return out;
}
