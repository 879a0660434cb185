// The road rip, edit, pack loses nothing: packing what was ripped gives the
// same DT1 file back, and ripping what was packed gives the same sheets.
#include <gtest/gtest.h>

#include <random>

#include "block_builders.h"
#include "dt1_fixture.h"
#include "fixtures.h"
#include "subtile.h"

namespace {

void write_palette(const std::string& path) {
  std::string bytes(768, '\0');
  // Entry i is i * 5 wrapped to a byte: a fixed palette, the same for every rip being compared.
  for (int i = 0; i < 768; ++i) bytes[size_t(i)] = char(i * 5);
  write_file(path, bytes);
}

// Sheets in either format: ".pcx", or ".png" with -png.
void rip(const temp_dir& dir, const std::string& dt1, const std::string& format = ".pcx") {
  std::vector<std::string> args = {dt1, "-pal", "p.dat"};
  // -png goes straight after the DT1 path, since options may come in any order after it.
  if (format == ".png") args.insert(args.begin() + 1, "-png");
  const run_result r = run_program(TILERIP_PATH, args, dir.path());
  ASSERT_EQ(r.status, 0) << r.out;
}

void pack(const temp_dir& dir, const std::string& table) {
  // tilepak is given only the table; the tests find its DT1 output under NEW_ plus the table's
  // base name.
  const run_result r = run_program(TILEPAK_PATH, {table}, dir.path());
  ASSERT_EQ(r.status, 0) << r.out;
}

// Random pixels over a diamond: full (stored raw), holed (run-length) or
// empty, with noise in the box corners that no coding keeps.
void paint_diamond(image8* s, int x, int y, std::mt19937& rng) {
  // Style 0 fills the diamond, style 1 leaves about a third of its pixels 0, and style 2 empties
  // it. Outside the diamond, about a third of the pixels are 0 in every style, and the rest carry
  // noise.
  const int style = int(rng() % 3);
  for (int r = 0; r < 15; ++r)
    for (int c = 0; c < 32; ++c) {
      const diamond_row d = diamond_rows[size_t(r)];
      const bool inside = c >= d.x_offset && c < d.x_offset + d.width;
      int colour = 1 + int(rng() % 255);
      if (!inside || style == 1) colour = rng() % 3 ? colour : 0;
      if (style == 2 && inside) colour = 0;
      put_pixel(s, x + c, y + r, colour);
    }
}

void paint_cell(image8* s, int x, int y, std::mt19937& rng) {
  // Style 0 leaves the cell empty and style 3 fills it; styles 1 and 2 colour about a third of its
  // pixels.
  const int style = int(rng() % 4);
  if (style == 0) return;
  for (int r = 0; r < 32; ++r)
    for (int c = 0; c < 32; ++c)
      if (style == 3 || rng() % 3 == 0) put_pixel(s, x + c, y + r, 1 + int(rng() % 255));
}

// Sheets and a table laid out as the extractor lays them out.
void make_tileset(const temp_dir& dir, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<block_row> rows;
  // Each kind gets a random count in sheet_codes order: 3 to 6, 6 to 13, 1 to 4 and 1 to 4 blocks.
  const int counts[sheet_kinds] = {3 + int(rng() % 4), 6 + int(rng() % 8),
                                   1 + int(rng() % 4), 1 + int(rng() % 4)};
  for (int k = 0; k < sheet_kinds; ++k) {
    const int n = counts[k];
    const bool floor = k == sheet_fa || k == sheet_fs;
    // Floor sheets get (n / 5 + 1) bands of 80, including a spare band when n is a multiple of
    // five. Wall sheets get a random height from 96 to 256 in steps of 32.
    bitmap_ptr sheet = floor ? filled_sheet(n > 5 ? 800 : 160 * n, (n / 5 + 1) * 80)
                             : filled_sheet(160 * n, 32 * (3 + int(rng() % 6)));
    for (int i = 0; i < n; ++i) {
      // Floors fill rows of five slots, and walls share one row.
      const int x = floor ? i % 5 * 160 : i * 160, y = floor ? i / 5 * 80 : 0;
      rows.push_back(table_row(int32_t(rows.size()), sheet_codes[size_t(k)], x, y));
      block_row& r = rows.back();
      // Fields the sheets cannot show get random values, so the table has to carry them unchanged
      // through pack and rip.
      r.roof_y = int32_t(rng() % 65536) - 32768;
      r.unknown = uint32_t(rng());
      r.main_index = int32_t(rng());
      for (int32_t& f : r.flags) f = int32_t(rng() % 256);
      if (floor) {
        for (const floor_position& p : floor_positions) paint_diamond(sheet.get(), x + p.x, y + p.y, rng);
      } else {
        // Half of the lower walls leave their top 128 rows unpainted.
        const bool empty_top = k == sheet_wd && rng() % 2;
        for (int cy = empty_top ? 128 : 0; cy < sheet->h; cy += 32)
          for (int cx = 0; cx < 160; cx += 32) paint_cell(sheet.get(), x + cx, cy, rng);
      }
    }
    write_pcx(dir / (std::string("t-") + sheet_codes[size_t(k)] + ".pcx"), sheet.get());
  }
  write_file(dir / "t.ini", table_text_of(rows));
}

// Diamond-shaped run-length data of random pixels.
byte_buffer diamond_rle(std::mt19937& rng) {
  // Only pixels inside the diamond rows are set, about half of them, so the coded data holds
  // nothing a diamond drops.
  bitmap_ptr box = filled_sheet(32, 15);
  for (int r = 0; r < 15; ++r)
    for (int j = 0; j < diamond_rows[size_t(r)].width; ++j)
      if (rng() % 2) put_pixel(box.get(), diamond_rows[size_t(r)].x_offset + j, r, 1 + int(rng() % 255));
  byte_buffer out;
  write_rle_cell(out, box.get(), 0, 0, rle_diamond_mode);
  return out;
}

byte_buffer cell_rle(std::mt19937& rng) {
  bitmap_ptr box = filled_sheet(32, 32);
  for (int r = 0; r < 32; ++r)
    for (int c = 0; c < 32; ++c)
      if (rng() % 3 == 0) put_pixel(box.get(), c, r, 1 + int(rng() % 255));
  // About a third of the 32 x 32 cell is coloured before it is coded whole.
  byte_buffer out;
  write_rle_cell(out, box.get(), 0, 0, rle_whole_cell_mode);
  return out;
}

// Blocks as other tools write them: sub-tiles over one another, in any
// order, any format value, data anywhere in the file.
byte_buffer foreign_dt1(unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<fixture_block> blocks;
  for (int i = 0; i < 12; ++i) {
    // Kinds 0 and 1 are animated and static floors. Kind 2 is an upper wall with orientation 1,
    // and kind 3 a lower wall with orientation 16 to 18.
    const int kind = int(rng() % 4);
    if (kind < 2) {
      fixture_block b = floor_block(kind == 0);
      for (int j = 0; j < 30; ++j) {
        const floor_position& p = floor_positions[rng() % 25];
        byte_buffer raw(256);
        for (uint8_t& v : raw) v = uint8_t(rng() % 4 ? rng() : 0);
        // Thirty sub-tiles per floor at random positions out of 25 means some overlap. Half are
        // raw and half run-length, under one of two format values.
        b.subtiles.push_back(rng() % 2 ? subtile(int16_t(p.x), int16_t(p.y), format_raw_diamond, raw)
                                       : subtile(int16_t(p.x), int16_t(p.y), rng() % 2 ? 0x2005 : 7, diamond_rle(rng)));
      }
      blocks.push_back(b);
    } else {
      fixture_block b = wall_block(-32 * int32_t(1 + rng() % 6), kind == 2 ? 1 : 16 + int32_t(rng() % 3));
      for (int j = 0; j < 8; ++j) {
        const int16_t x = int16_t(rng() % 129);
        // Upper-wall sub-tiles start 32 to 211 pixels above the base, and lower-wall ones from -96
        // to 103, so some reach beyond the stated height.
        const int16_t y = kind == 2 ? int16_t(-32 - int(rng() % 180)) : int16_t(-96 + int(rng() % 200));
        b.subtiles.push_back(subtile(x, y, rng() % 2 ? 0x1001 : 0x2005, cell_rle(rng)));
      }
      blocks.push_back(b);
    }
  }
  return make_dt1(blocks, seed % 2 == 0);
}

// Compares two sheets of one kind: upper walls line up at their bottom edges,
// everything else at the top; rows only one of them has must be empty.
void expect_same_pixels(image8* a, image8* b, bool bottom_aligned, const std::string& what) {
  ASSERT_EQ(a->w, b->w) << what;
  // With bottom alignment, the taller sheet is read from an offset equal to the height difference.
  // A negative pixel_at result, as for rows only one sheet has, counts as 0.
  const int shift_a = bottom_aligned ? std::max(0, a->h - b->h) : 0;
  const int shift_b = bottom_aligned ? std::max(0, b->h - a->h) : 0;
  int differences = 0;
  for (int y = 0; y < std::max(a->h, b->h); ++y)
    for (int x = 0; x < a->w; ++x) {
      const int pa = pixel_at(a, x, y + shift_a);
      const int pb = pixel_at(b, x, y + shift_b);
      const int va = pa < 0 ? 0 : pa, vb = pb < 0 ? 0 : pb;
      differences += va != vb;
    }
  EXPECT_EQ(differences, 0) << what;
}

}  // namespace

TEST(RoundTrip, PackRipPackGivesTheSameFile) {
  for (const std::string format : {".pcx", ".png"})
    for (unsigned seed = 1; seed <= 6; ++seed) {
      // The first pack makes NEW_t.dt1; ripping it names its outputs NEW_t, and packing NEW_t.txt
      // gives NEW_NEW_t.dt1, which must match byte for byte.
      SCOPED_TRACE(format + " seed " + std::to_string(seed));
      temp_dir dir;
      write_palette(dir / "p.dat");
      make_tileset(dir, seed);
      pack(dir, "t.ini");
      rip(dir, "NEW_t.dt1", format);
      EXPECT_TRUE(file_exists(dir / ("NEW_t-fs" + format)));
      pack(dir, "NEW_t.txt");
      const std::string first = read_file(dir / "NEW_t.dt1");
      EXPECT_GT(first.size(), 276u);
      EXPECT_TRUE(first == read_file(dir / "NEW_NEW_t.dt1"));
    }
}

TEST(RoundTrip, RipPackRipKeepsEverySheetPixel) {
  for (const std::string format : {".pcx", ".png"})
    for (unsigned seed = 1; seed <= 6; ++seed) {
      temp_dir dir;
      write_palette(dir / "p.dat");
      write_file(dir / "f.dt1", as_string(foreign_dt1(seed)));
      rip(dir, "f.dt1", format);
      pack(dir, "f.txt");
      rip(dir, "NEW_f.dt1", format);
      // Both rips must produce the same set of sheets. Upper-wall sheets may differ in height, so
      // they are compared from the bottom.
      for (int k = 0; k < sheet_kinds; ++k) {
        const std::string code = sheet_codes[size_t(k)];
        palette6 pal;
        bitmap_ptr first = load_image_file(dir / ("f-" + code + format), pal).bitmap;
        bitmap_ptr second = load_image_file(dir / ("NEW_f-" + code + format), pal).bitmap;
        ASSERT_EQ(bool(first), bool(second)) << code;
        if (first)
          expect_same_pixels(first.get(), second.get(), k == sheet_wu,
                             code + format + " seed " + std::to_string(seed));
      }
    }
}

// The same sheet in both formats holds the same pixels, and the PNG is no
// larger.
TEST(RoundTrip, PngAndPcxSheetsHoldTheSamePixels) {
  temp_dir dir;
  write_palette(dir / "p.dat");
  write_file(dir / "f.dt1", as_string(foreign_dt1(3)));
  // The same input is ripped twice into one directory, so the PCX and PNG sheets sit side by side
  // under different extensions.
  rip(dir, "f.dt1");
  rip(dir, "f.dt1", ".png");
  for (const char* code : sheet_codes) {
    palette6 pal;
    bitmap_ptr pcx = load_image_file(dir / (std::string("f-") + code + ".pcx"), pal).bitmap;
    bitmap_ptr png = load_image_file(dir / (std::string("f-") + code + ".png"), pal).bitmap;
    ASSERT_TRUE(pcx && png) << code;
    // Both files come from one rip of the same blocks, so their heights agree and they are
    // compared top-aligned.
    expect_same_pixels(pcx.get(), png.get(), false, code);
    EXPECT_LE(read_file(dir / (std::string("f-") + code + ".png")).size(),
              read_file(dir / (std::string("f-") + code + ".pcx")).size());
  }
}
