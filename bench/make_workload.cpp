// Draws a large, game-like tile set and compiles it into one DT1 file for
// the benchmark: 2000 floors (200 animated), mostly fully painted diamonds
// (stored raw) with holed ones (run-length) and some missing, and 250 upper
// and 250 lower walls from 96 to 512 pixels tall with ragged edges and
// windows, every fourth lower wall with its top 128 pixels empty.
//
//   make_workload <directory> [<divisor> [<variants>]]
//
// writes <directory>/work.dt1 and <directory>/palette.dat. A divisor of 20
// makes 1/20 of the blocks with the same mix and the same wall heights, so
// per-block costs compare across the two sizes; a divisor of 2000 leaves one
// block of each kind, a run that costs little more than starting up. Each
// block is a group of its own, unless `variants` is given: then the static
// floors come in groups of that many variants of rarity 1 to 4, and the
// animated ones in groups of 4 frames numbered 0 to 3, each group in shades
// of its own, as a game's sets group them; one static floor in 50 is then a
// roof, 40 to 112 pixels above its floor.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "block_builders.h"
#include "block_table.h"
#include "compile_table.h"
#include "fatal.h"
#include "output_file.h"
#include "pcx_io.h"
#include "subtile.h"

namespace {

constexpr int full_floors = 2000, full_animated = 200, full_walls = 500;
constexpr int slot = 160, band = 80, wall_rows_max = 15;
// Tall enough for a 15-row wall and the 32 pixels the extractor adds.
constexpr int wall_sheet_height = (wall_rows_max + 2) * 32;

uint32_t rng_state = 0x2545F491u;
uint32_t next_random() {
  rng_state ^= rng_state << 13;
  rng_state ^= rng_state >> 17;
  rng_state ^= rng_state << 5;
  return rng_state;
}
int random_below(int n) { return int(next_random() % uint32_t(n)); }

// Eight ramps of 32 shades; textures pick noisy shades of one ramp, so
// neighbouring pixels rarely repeat, as in real tiles.
int shade(int ramp, int level) { return ramp * 32 + std::clamp(level, 1, 31); }

byte_buffer palette_bytes() {
  byte_buffer b;
  for (int i = 0; i < 256; ++i) {
    const int ramp = i / 32, level = i % 32;
    put_u8(b, uint32_t((ramp * 37 % 200 + 40) * level / 31));
    put_u8(b, uint32_t((ramp * 91 % 200 + 40) * level / 31));
    put_u8(b, uint32_t((ramp * 53 % 200 + 40) * level / 31));
  }
  return b;
}

enum diamond_style { full_diamond, holed_diamond, no_diamond };

void paint_diamond(image8* s, int x, int y, int ramp, diamond_style style) {
  if (style == no_diamond) return;
  // A holed diamond is cut by a straight edge and pitted, as where a floor
  // meets a wall or a path frays.
  const int cut = random_below(4), pit = 6 + random_below(10);
  for (int r = 0; r < diamond_height; ++r) {
    const diamond_row d = diamond_rows[size_t(r)];
    for (int j = 0; j < d.width; ++j) {
      const int col = d.x_offset + j;
      bool opaque = true;
      if (style == holed_diamond) {
        const bool cut_off = (cut == 0 && col + 2 * r < 20) ||
                             (cut == 1 && col - 2 * r > 14) ||
                             (cut == 2 && r > 10) || (cut == 3 && col < 9);
        opaque = !cut_off && random_below(100) >= pit;
      }
      if (opaque) s->line[y + r][x + col] = uint8_t(shade(ramp, 12 + random_below(16)));
    }
  }
}

// ramp: the floor's shades, or -1 for shades of its own.
void paint_floor(image8* s, int x0, int y0, int ramp) {
  const int own = random_below(8), kind = random_below(20);
  if (ramp < 0) ramp = own;
  for (const floor_position& p : floor_positions) {
    diamond_style style = full_diamond;
    if (kind >= 10) {  // half the blocks mix holed and missing diamonds in
      const int k = random_below(100);
      style = k < 55 ? full_diamond : k < 88 ? holed_diamond : no_diamond;
    }
    paint_diamond(s, x0 + p.x, y0 + p.y, ramp, style);
  }
}

// A wall from sheet row top to row bottom (exclusive) in the slot at x0:
// bricks with mortar, ragged sides, and now and then a window.
void paint_wall(image8* s, int x0, int top, int bottom) {
  const int ramp = random_below(8);
  const int width = 96 + 16 * random_below(5);
  int left = random_below(8), right = width - random_below(8);
  const int window_top = top + 20 + random_below(std::max(1, bottom - top - 60));
  const int window_left = 16 + random_below(std::max(1, width - 60));
  for (int y = top; y < bottom; ++y) {
    left = std::clamp(left + random_below(3) - 1, 0, 12);
    right = std::clamp(right + random_below(3) - 1, width - 12, width);
    const int row = (y - top) / 16, shift = row % 2 ? 16 : 0;
    for (int x = left; x < right; ++x) {
      const bool window = y >= window_top && y < window_top + 28 &&
                          x >= window_left && x < window_left + 20;
      if (window) continue;
      const bool mortar = (y - top) % 16 < 2 || (x + shift) % 32 < 2;
      s->line[y][x0 + x] = uint8_t(
          mortar ? shade(0, 6 + random_below(3)) : shade(ramp, 10 + random_below(14)));
    }
  }
}

// Wall i's number of 32-pixel rows, 2 to 15 (heights -96 to -512); the
// first twelve walls already take in the tallest.
int wall_rows(int i) { return 2 + i * 5 % 14; }

// Grouped, one static floor in 50 is a roof.
bool is_roof(int kind, int in_kind, int variants) {
  return variants > 1 && kind == sheet_fs && in_kind % 50 == 49;
}

// Grouped, a group's floors share their shades, as a game's variants do.
int ramp_of(int kind, int in_kind, int variants) {
  if (variants <= 1 || is_roof(kind, in_kind, variants)) return -1;
  return in_kind / (kind == sheet_fa ? 4 : variants) % 8;
}

block_row row_for(int index, int kind, int x, int y, int variants, int in_kind) {
  block_row r;
  r.block = index;
  r.pcx_file = sheet_codes[size_t(kind)];
  r.pcx_x = x;
  r.pcx_y = y;
  r.direction = kind <= sheet_fs ? 3 : 1 + index % 4;
  r.orientation = kind == sheet_wd ? 16 + index % 3 : kind == sheet_wu ? 1 + index % 12 : 0;
  r.animated = kind == sheet_fa;
  r.main_index = index / 20;
  r.sub_index = index % 20;
  r.frame_rarity = kind == sheet_fa ? 1 + index % 4 : 1;
  if (variants > 1 && kind <= sheet_fs) {
    const int size = kind == sheet_fa ? 4 : variants, group = in_kind / size;
    r.main_index = (kind == sheet_fa ? 1000 : 0) + group / 20;
    r.sub_index = group % 20;
    r.frame_rarity = kind == sheet_fa ? in_kind % size : 1 + in_kind % 4;
    if (is_roof(kind, in_kind, variants)) {
      r.direction = 5;
      r.orientation = 15;
      r.main_index = 2000 + in_kind / 50;
      r.sub_index = 0;
    }
  }
  r.roof_y = kind == sheet_wu ? -(index % 80) : 0;
  if (is_roof(kind, in_kind, variants)) r.roof_y = 40 + in_kind / 50 % 4 * 24;
  r.tile_sound = index % 7;
  r.unknown = 0x40000000u | uint32_t(index * 2654435761u >> 8);
  for (size_t k = 0; k < r.flags.size(); ++k) r.flags[k] = (index + int(k)) % 5 == 0 ? 4 : 0;
  return r;
}

bool save_file(const std::string& path, const uint8_t* bytes, size_t n) {
  output_file f(path);
  return f.open() && f.write(bytes, n) && f.commit();
}

int floor_sheet_height(int blocks) { return (blocks / 5 + 1) * band; }

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 4) {
    std::printf("syntaxe : make_workload <directory> [<divisor> [<variants>]]\n");
    return 1;
  }
  const std::string dir = std::string(argv[1]) + "/";
  const int divisor = argc >= 3 ? std::atoi(argv[2]) : 1;
  const int variants = argc == 4 ? std::atoi(argv[3]) : 1;
  if (variants < 1 || variants > 2000) {
    std::printf("the variants must be 1 to 2000\n");
    return 1;
  }
  if (divisor < 1 || divisor > full_floors) {
    std::printf("the divisor must be 1 to %d\n", full_floors);
    return 1;
  }
  const int floors = full_floors / divisor, animated = full_animated / divisor;
  const int walls = full_walls / divisor, upper = walls / 2, lower = walls - upper;
  const int counts[sheet_kinds] = {std::max(animated, 1), std::max(floors - animated, 1),
                                   std::max(upper, 1), std::max(lower, 1)};

  bitmap_ptr sheets[sheet_kinds] = {
      make_sheet(counts[0] > 5 ? 800 : counts[0] * slot, floor_sheet_height(counts[0])),
      make_sheet(counts[1] > 5 ? 800 : counts[1] * slot, floor_sheet_height(counts[1])),
      make_sheet(counts[2] * slot, wall_sheet_height),
      make_sheet(counts[3] * slot, wall_sheet_height)};
  for (const bitmap_ptr& s : sheets)
    if (!s) {
      std::printf("not enough memory for the sheets\n");
      return 1;
    }

  std::vector<block_row> rows;
  for (int kind : {sheet_fs, sheet_fa}) {
    for (int i = 0; i < counts[kind]; ++i) {
      const int x = i % 5 * slot, y = i / 5 * band;
      paint_floor(sheets[kind].get(), x, y, ramp_of(kind, i, variants));
      rows.push_back(row_for(int(rows.size()), kind, x, y, variants, i));
    }
  }
  for (int i = 0; i < counts[sheet_wu]; ++i) {  // standing on the bottom edge
    paint_wall(sheets[sheet_wu].get(), i * slot, wall_sheet_height - 32 * wall_rows(i),
               wall_sheet_height);
    rows.push_back(row_for(int(rows.size()), sheet_wu, i * slot, 0, variants, i));
  }
  for (int i = 0; i < counts[sheet_wd]; ++i) {  // hanging from the top edge
    const int bottom = 32 * (wall_rows(i) + 1);
    const int top = i % 4 == 3 ? 128 : 0;
    paint_wall(sheets[sheet_wd].get(), i * slot, top, std::max(bottom, top + 64));
    rows.push_back(row_for(int(rows.size()), sheet_wd, i * slot, 0, variants, i));
  }

  std::string table = table_heading_line;
  for (const block_row& r : rows) table += format_block_line(r);
  pak_sheets view;
  for (int k = 0; k < sheet_kinds; ++k) {
    view.bitmap[size_t(k)] = sheets[k].get();
    view.name[size_t(k)] = std::string("work-") + sheet_codes[size_t(k)] + ".pcx";
  }
  memory_dt1_output dt1;
  try {
    compile_table(table, "work.txt", view, dt1);
  } catch (const fatal_error& e) {
    std::fputs(e.what(), stdout);
    return 1;
  }
  const byte_buffer pal = palette_bytes();
  if (!save_file(dir + "palette.dat", pal.data(), pal.size()) ||
      !save_file(dir + "work.dt1", dt1.bytes.data(), dt1.bytes.size())) {
    std::printf("can't save the workload in %s\n", argv[1]);
    return 1;
  }
  std::printf("%zu blocks, %zu bytes\n", rows.size(), dt1.bytes.size());
  return 0;
}
