// Draws the bundled sample tile set: a palette file, four PCX sheets and
// their block table, laid out as tilerip lays them out. tilepak turns them
// into sample.dt1. Everything is computed, so the sample owes nothing to
// anybody's game data.
//
//   make_sample <directory>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "block_table.h"
#include "bytes.h"
#include "output_file.h"
#include "pcx_io.h"
#include "subtile.h"

namespace {

// Eight ramps of 32 shades; index 0 stays black (transparent in the tiles).
struct ramp {
  int r, g, b;
};
constexpr ramp ramps[8] = {{200, 200, 200}, {150, 110, 70}, {80, 160, 60},
                           {70, 110, 200},  {190, 70, 50},  {210, 190, 90},
                           {120, 90, 140},  {110, 130, 120}};
int shade(int ramp_index, int level) {  // level 0..31
  return ramp_index * 32 + std::max(1, std::min(31, level));
}

byte_buffer palette_bytes() {
  byte_buffer bytes;
  for (int i = 0; i < 256; ++i) {
    const ramp& r = ramps[i / 32];
    const double k = (i % 32) / 31.0;
    put_u8(bytes, uint32_t(r.b * k));  // stored blue, green, red
    put_u8(bytes, uint32_t(r.g * k));
    put_u8(bytes, uint32_t(r.r * k));
  }
  return bytes;
}

uint32_t noise_state = 12345;
int noise(int n) {
  noise_state = noise_state * 1103515245u + 12345u;
  return int((noise_state >> 16) % uint32_t(n));
}

bool in_diamond_area(int x, int y) {  // the 160 x 80 floor block's rhombus
  return std::abs(x - 80) * 80 + std::abs(y - 40) * 160 <= 80 * 80;
}

void draw_floor(image8* s, int x0, int y0, int style, int frame) {
  for (int y = 0; y < 80; ++y)
    for (int x = 0; x < 160; ++x) {
      if (!in_diamond_area(x, y)) continue;
      int c;
      switch (style) {
        case 0:  // grass
          c = shade(2, 14 + noise(10));
          break;
        case 1: {  // flagstones with mortar
          const int u = (x + 2 * y) / 24, v = (2 * y - x + 160) / 24;
          const bool mortar = (x + 2 * y) % 24 < 2 || (2 * y - x + 160) % 24 < 2;
          c = mortar ? shade(0, 8) : shade(0, 16 + (u * 7 + v * 3) % 8 + noise(3));
          break;
        }
        case 2:  // packed earth with a worn path
          c = shade(1, std::abs(x - 80) < 14 ? 22 + noise(4) : 12 + noise(6));
          break;
        default: {  // water; frames shift the ripples
          const double w = std::sin((x + 3 * y + 9 * frame) / 7.0);
          c = shade(3, 16 + int(6 * w) + noise(2));
          break;
        }
      }
      s->line[y0 + y][x0 + x] = uint8_t(c);
    }
  if (style == 2)  // a hole: this block's diamonds are stored run-length
    for (int y = 30; y < 50; ++y)
      for (int x = 60; x < 100; ++x) s->line[y0 + y][x0 + x] = 0;
}

void draw_bricks(image8* s, int x0, int top, int bottom, int width, int hue) {
  for (int y = top; y < bottom; ++y)
    for (int x = 0; x < width; ++x) {
      const int row = (y - top) / 16, offset = row % 2 ? 16 : 0;
      const bool mortar = (y - top) % 16 < 2 || (x + offset) % 32 < 2;
      s->line[y][x0 + x] =
          uint8_t(mortar ? shade(0, 10) : shade(hue, 14 + (x / 32 + row) % 5 + noise(4)));
    }
}

block_row row_for(int index, int kind, int x, int y) {
  block_row r;
  r.block = index;
  r.pcx_file = sheet_codes[size_t(kind)];
  r.pcx_x = x;
  r.pcx_y = y;
  r.direction = kind <= sheet_fs ? 3 : 1;
  r.orientation = kind == sheet_wd ? 16 : kind == sheet_wu ? 1 : 0;
  r.animated = kind == sheet_fa;
  r.main_index = index / 4;
  r.sub_index = index % 4;
  r.frame_rarity = kind == sheet_fa ? 1 : 10;
  r.unknown = 0x40000000u + uint32_t(index);
  return r;
}

// Indices and flags as a game's set has them: each floor style in two
// variants, the water's frames in one group, a lower wall under the upper
// wall of its main and sub index. Walls block walking and sight along the
// cells they stand on (column 1 of a left wall), the earth floor's hole
// blocks walking, and the water blocks walking and jumping.
void group_and_flag(std::vector<block_row>& rows) {
  for (size_t i = 0; i < 6; ++i) {
    rows[i].main_index = int32_t(i % 3);
    rows[i].sub_index = 0;
    rows[i].frame_rarity = i < 3 ? 10 : 2;
    if (i % 3 == 2) rows[i].flags[12] = 1;
  }
  for (size_t i = 6; i < 9; ++i) {
    rows[i].main_index = 3;
    rows[i].sub_index = 0;
    for (int32_t& f : rows[i].flags) f = 1 | 4;
  }
  for (size_t i = 9; i < 12; ++i) {
    rows[i].main_index = 4;
    rows[i].sub_index = int32_t(i - 9);
    for (size_t r = 0; r < 5; ++r) rows[i].flags[5 * r] = 1 | 2;
  }
  rows[12].main_index = 5;  // it reaches up over where an upper wall stands
  rows[13].main_index = 4;  // it hangs under the tallest
  rows[13].sub_index = 2;
}

bool save_file(const std::string& path, const byte_buffer& bytes) {
  output_file f(path);
  return f.open() && f.write(bytes.data(), bytes.size()) && f.commit();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::printf("syntaxe : make_sample <directory>\n");
    return 1;
  }
  const std::string dir = std::string(argv[1]) + "/";

  const byte_buffer pal_bytes = palette_bytes();
  palette6 pal;
  for (int i = 0; i < 256; ++i) {
    pal[i].b = uint8_t(pal_bytes[size_t(3 * i)] >> 2);
    pal[i].g = uint8_t(pal_bytes[size_t(3 * i + 1)] >> 2);
    pal[i].r = uint8_t(pal_bytes[size_t(3 * i + 2)] >> 2);
  }

  bitmap_ptr fa = make_sheet(480, 80), fs = make_sheet(800, 160);
  bitmap_ptr wu = make_sheet(480, 224), wd = make_sheet(320, 256);
  std::vector<block_row> rows;
  for (int i = 0; i < 6; ++i) {  // static floors, then their animated water
    draw_floor(fs.get(), i % 5 * 160, i / 5 * 80, i % 3, 0);
    rows.push_back(row_for(int(rows.size()), sheet_fs, i % 5 * 160, i / 5 * 80));
  }
  for (int frame = 0; frame < 3; ++frame) {
    draw_floor(fa.get(), frame * 160, 0, 3, frame);
    rows.push_back(row_for(int(rows.size()), sheet_fa, frame * 160, 0));
  }
  const int upper_heights[3] = {96, 160, 224};
  for (int i = 0; i < 3; ++i) {  // upper walls stand on the bottom edge
    draw_bricks(wu.get(), i * 160, 224 - upper_heights[i], 224, 160 - 32 * i, 4 + i);
    rows.push_back(row_for(int(rows.size()), sheet_wu, i * 160, 0));
  }
  draw_bricks(wd.get(), 0, 0, 160, 160, 1);  // a lower wall from y 0
  draw_bricks(wd.get(), 160, 128, 256, 96, 7);  // one with its top 128 pixels empty
  for (int i = 0; i < 2; ++i) rows.push_back(row_for(int(rows.size()), sheet_wd, i * 160, 0));

  group_and_flag(rows);

  std::string table = table_heading_line;
  for (const block_row& r : rows) table += format_block_line(r);
  const std::pair<const char*, image8*> sheets[] = {
      {"sample-fa.pcx", fa.get()}, {"sample-fs.pcx", fs.get()},
      {"sample-wu.pcx", wu.get()}, {"sample-wd.pcx", wd.get()}};
  bool ok = save_file(dir + "palette.dat", pal_bytes) &&
            save_file(dir + "sample.txt", byte_buffer(table.begin(), table.end()));
  for (const auto& [name, bitmap] : sheets) ok = ok && save_file(dir + name, encode_pcx(bitmap, pal));
  if (!ok) {
    std::printf("can't save the sample in %s\n", argv[1]);
    return 1;
  }
  return 0;
}
