/*
 * Tests the tile sub-tile codings: run-length coding of a 32×32 cell or a 15-row diamond, the
 * 256-byte raw diamond, their decoders, and the emptiness and opacity tests over a sheet. Encoders
 * read a sheet at a box position, and decoders or `draw_block` paint the bytes back, so most tests
 * encode, decode and compare pixels. `rows_put`, `points_put` and `mark_indices_drawn` must report
 * exactly what `draw_block` paints. A point-by-point `reference` checks every fast path at every
 * box position around a small sheet. The predicates return -1 for true and 0 for false.
 */
#include "subtile.h"

#include <gtest/gtest.h>

#include <random>

#include "drawing.h"
#include "pcx_io.h"

namespace {

// Colour 0 is what the coders treat as transparent, so the default gives an empty sheet.
bitmap_ptr sheet(int w, int h, int colour = 0) {
  bitmap_ptr b = make_sheet(w, h);
  clear_image(b.get(), colour);
  return b;
}

// Mirrors `diamond_rows`: rows outside 0..diamond_height-1 are never in the diamond.
bool in_diamond(int col, int row) {
  if (row < 0 || row >= diamond_height) return false;
  const diamond_row d = diamond_rows[size_t(row)];
  return col >= d.x_offset && col < d.x_offset + d.width;
}

// The pixels of a bitmap as a flat vector, for comparisons.
std::vector<int> pixels(image8* b) {
  std::vector<int> v;
  for (int y = 0; y < b->h; ++y)
    for (int x = 0; x < b->w; ++x) v.push_back(pixel_at(b, x, y));
  return v;
}

// A fresh buffer each call, so the result holds only this one box's coding.
byte_buffer rle(image8* s, int x, int y, int mode) {
  byte_buffer out;
  write_rle_cell(out, s, x, y, mode);
  return out;
}

}  // namespace

// Each row is centred in 32 columns, and the widths add up to the 256 bytes a raw diamond holds.
TEST(DiamondRows, CentredAndAddUpTo256) {
  int total = 0;
  for (const diamond_row& d : diamond_rows) {
    EXPECT_EQ(d.x_offset, (32 - d.width) / 2);
    total += d.width;
  }
  EXPECT_EQ(total, 256);
}

// Row 0 codes as gap 2, count 2, colours 5 5, then gap 1, count 1, colour 7, then the 0 0
// terminator: 9 bytes. Each of the 31 empty rows is a bare 0 0, adding 62.
TEST(RunLength, WorkedRowExample) {
  bitmap_ptr s = sheet(32, 32);
  put_pixel(s.get(), 2, 0, 5);
  put_pixel(s.get(), 3, 0, 5);
  put_pixel(s.get(), 5, 0, 7);
  const byte_buffer out = rle(s.get(), 0, 0, rle_whole_cell_mode);
  const byte_buffer first_row(out.begin(), out.begin() + 9);
  EXPECT_EQ(first_row, (byte_buffer{2, 2, 5, 5, 1, 1, 7, 0, 0}));
  EXPECT_EQ(out.size(), 9u + 31 * 2);
}

TEST(RunLength, RowCases) {
  struct row_case {
    const char* name;
    std::vector<std::pair<int, int>> pixels;  // column, colour
    byte_buffer expected;
  };
  // A full row is gap 0, count 32, the 32 colours and the terminator. No gap pair follows, because
  // the run already reached column 32.
  byte_buffer full = {0, 32};
  for (int i = 0; i < 32; ++i) full.push_back(uint8_t(i + 1));
  full.push_back(0);
  full.push_back(0);
  std::vector<std::pair<int, int>> full_pixels;
  for (int i = 0; i < 32; ++i) full_pixels.push_back({i, i + 1});
  const std::vector<row_case> cases = {
      {"empty", {}, {0, 0}},
      {"full", full_pixels, full},
      {"first opaque", {{0, 4}}, {0, 1, 4, 0, 0}},
      {"right edge pair", {{30, 9}, {31, 9}}, {30, 2, 9, 9, 0, 0}},
      {"last column", {{31, 3}}, {31, 1, 3, 0, 0}},
  };
  for (const row_case& c : cases) {
    bitmap_ptr s = sheet(32, 32);
    for (auto [x, colour] : c.pixels) put_pixel(s.get(), x, 0, colour);
    const byte_buffer out = rle(s.get(), 0, 0, rle_whole_cell_mode);
    EXPECT_EQ(byte_buffer(out.begin(), out.begin() + long(c.expected.size())),
              c.expected)
        << c.name;
    // 62 is the 31 untouched rows at two terminator bytes each.
    EXPECT_EQ(out.size(), c.expected.size() + 62) << c.name;
  }
}

TEST(RunLength, EmptyBoxesAreTerminatorsOnly) {
  bitmap_ptr s = sheet(64, 64);
  // A box with no colour codes as one terminator per row: 32 rows give 64 bytes, and the 15
  // diamond rows give 30.
  EXPECT_EQ(rle(s.get(), 0, 0, rle_whole_cell_mode), byte_buffer(64, 0));
  EXPECT_EQ(rle(s.get(), 0, 0, rle_diamond_mode), byte_buffer(30, 0));
}

TEST(RunLength, FullDiamondIs316Bytes) {
  bitmap_ptr s = sheet(32, 15, 6);
  const byte_buffer out = rle(s.get(), 0, 0, rle_diamond_mode);
  // A solid diamond row is gap x_offset, count width, width colours and a terminator, so 4 + width
  // bytes. Over 15 rows that is 60 + 256 = 316. Row 0 has offset 14 and width 4, giving the 8
  // bytes checked.
  ASSERT_EQ(out.size(), 316u);
  EXPECT_EQ(byte_buffer(out.begin(), out.begin() + 8),
            (byte_buffer{14, 4, 6, 6, 6, 6, 0, 0}));
}

// The densest rows: in each, single points with one pair in the middle, so
// a row of width w holds w / 2 runs of w / 2 + 1 pixels
// (x.x.x.x.x.x.x.xx.x.x.x.x.x.x.x.x for 32). Both codings reach exactly
// their bounds, and decode back.
TEST(RunLength, DensestRowsReachTheBounds) {
  // For w = 32, the even columns below 15 and the odd ones from 15 up are set, so columns 14 and
  // 15 make the pair. That is 17 points in 16 runs: 32 header bytes, 17 colours and a terminator
  // make 51 bytes a row, and 32 rows make 1632. A diamond row costs 3w/2 + 3, and summed over
  // widths totalling 256 that gives 384 + 45 = 429.
  auto densest = [](int j, int w) { return j < w / 2 - 1 ? j % 2 == 0 : j % 2 == 1; };
  bitmap_ptr cell = sheet(32, 32), diamond = sheet(32, 15);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x)
      if (densest(x, 32)) put_pixel(cell.get(), x, y, 1 + (x + 7 * y) % 255);
  for (int y = 0; y < 15; ++y) {
    const diamond_row d = diamond_rows[size_t(y)];
    for (int j = 0; j < d.width; ++j)
      if (densest(j, d.width)) put_pixel(diamond.get(), d.x_offset + j, y, 1 + (j + 7 * y) % 255);
  }
  const struct {
    image8* box;
    int mode;
    size_t bound;
  } cases[] = {{cell.get(), rle_whole_cell_mode, max_rle_cell_bytes},
               {diamond.get(), rle_diamond_mode, max_rle_diamond_bytes}};
  for (const auto& c : cases) {
    const byte_buffer coded = rle(c.box, 0, 0, c.mode);
    EXPECT_EQ(coded.size(), c.bound);
    EXPECT_EQ(coded.size(), c.mode == rle_whole_cell_mode ? 1632u : 429u);
    bitmap_ptr back = sheet(c.box->w, c.box->h);
    decode_rle(back.get(), 0, 0, coded.data(), int64_t(coded.size()));
    EXPECT_EQ(pixels(back.get()), pixels(c.box));
  }
}

// Points off the diamond are neither coded nor tested: colour 200 in the corners codes like an
// empty box and still counts as empty.
TEST(RunLength, DiamondModeIgnoresCorners) {
  bitmap_ptr s = sheet(32, 15);
  bitmap_ptr corners = sheet(32, 15);
  for (int y = 0; y < 15; ++y)
    for (int x = 0; x < 32; ++x)
      if (!in_diamond(x, y)) put_pixel(corners.get(), x, y, 200);
  EXPECT_EQ(rle(corners.get(), 0, 0, rle_diamond_mode),
            rle(s.get(), 0, 0, rle_diamond_mode));
  EXPECT_EQ(diamond_is_empty(corners.get(), 0, 0), -1);
  clear_image(s.get(), 9);
  for (int y = 0; y < 15; ++y)
    for (int x = 0; x < 32; ++x)
      if (!in_diamond(x, y)) put_pixel(s.get(), x, y, 0);
  EXPECT_EQ(diamond_is_opaque(s.get(), 0, 0), -1);
}

TEST(SheetTests, OpacityAndEmptiness) {
  bitmap_ptr s = sheet(40, 40, 3);
  EXPECT_EQ(diamond_is_opaque(s.get(), 0, 0), -1);
  EXPECT_EQ(diamond_is_empty(s.get(), 0, 0), 0);
  // (16, 7) lies inside the diamond, so one transparent point there is enough to make it not
  // opaque.
  put_pixel(s.get(), 16, 7, 0);
  EXPECT_EQ(diamond_is_opaque(s.get(), 0, 0), 0);
  clear_image(s.get());
  EXPECT_EQ(diamond_is_empty(s.get(), 0, 0), -1);
  EXPECT_EQ(cell_is_empty(s.get(), 0, 0), -1);
  put_pixel(s.get(), 31, 31, 1);
  EXPECT_EQ(cell_is_empty(s.get(), 0, 0), 0);
  // A box at y = 1 covers rows 1..32, so row 31 is still inside it.
  EXPECT_EQ(cell_is_empty(s.get(), 0, 32 - 31), 0);
}

// A point outside the sheet reads -1: colour 255 in a floor, transparent in
// a wall, and never empty.
TEST(SheetTests, PointsOutsideTheSheet) {
  bitmap_ptr s = sheet(40, 40);
  // The cell reaches column 51. Points past column 39 read -1, which is not 0, so the cell is not
  // empty, yet the whole-cell coding below treats them as 0.
  EXPECT_EQ(cell_is_empty(s.get(), 20, 0), 0);
  EXPECT_EQ(rle(s.get(), 20, 0, rle_whole_cell_mode), byte_buffer(64, 0));
  EXPECT_EQ(diamond_is_empty(s.get(), 20, 0), 0);

  byte_buffer raw;
  write_raw_diamond(raw, s.get(), 100, 100);
  EXPECT_EQ(raw, byte_buffer(256, 255));
  // Every point reads -1, which is nonzero, so the diamond counts as opaque.
  EXPECT_EQ(diamond_is_opaque(s.get(), 100, 100), -1);
  EXPECT_EQ(diamond_is_opaque(s.get(), -17, -14), 0);  // one point inside, 0

  clear_image(s.get(), 4);
  raw.clear();
  write_raw_diamond(raw, s.get(), 20, 0);  // columns 20..51, sheet ends at 40
  EXPECT_EQ(diamond_is_opaque(s.get(), 20, 0), -1);
  size_t k = 0;
  for (int r = 0; r < 15; ++r)
    for (int j = 0; j < diamond_rows[size_t(r)].width; ++j, ++k)
      EXPECT_EQ(raw[k], 20 + diamond_rows[size_t(r)].x_offset + j < 40 ? 4 : 255);

  // Diamond mode codes the outside points as 255 too.
  bitmap_ptr decoded = sheet(32, 32);
  const byte_buffer coded = rle(s.get(), 20, 0, rle_diamond_mode);
  decode_rle(decoded.get(), 0, 0, coded.data(), int64_t(coded.size()));
  // Decoded column 19 is sheet column 39, inside. Column 20 is sheet column 40, outside, so it
  // decodes as 255.
  EXPECT_EQ(pixel_at(decoded.get(), 19, 7), 4);
  EXPECT_EQ(pixel_at(decoded.get(), 20, 7), 255);
  EXPECT_EQ(pixel_at(decoded.get(), 31, 7), 255);
}

TEST(Decode, OfEncodeReproducesRandomBoxes) {
  std::mt19937 rng(11);
  for (int round = 0; round < 200; ++round) {
    bitmap_ptr s = sheet(32, 32);
    // density runs 0..4 chances in 4, from empty boxes to full ones. Random colours can be 0,
    // which then codes as a gap.
    const int density = int(rng() % 5);
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 32; ++x)
        if (int(rng() % 4) < density) put_pixel(s.get(), x, y, int(rng() % 256));
    for (int mode : {rle_whole_cell_mode, rle_diamond_mode}) {
      const byte_buffer coded = rle(s.get(), 0, 0, mode);
      bitmap_ptr back = sheet(32, 32);
      decode_rle(back.get(), 0, 0, coded.data(), int64_t(coded.size()));
      // In diamond mode only diamond points are expected back. Everything else stays at the new
      // sheet's 0.
      bitmap_ptr expected = sheet(32, 32);
      for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
          if (mode != rle_diamond_mode || in_diamond(x, y))
            put_pixel(expected.get(), x, y, pixel_at(s.get(), x, y));
      ASSERT_EQ(pixels(back.get()), pixels(expected.get())) << round << " " << mode;
    }
    byte_buffer raw;
    write_raw_diamond(raw, s.get(), 0, 0);
    ASSERT_EQ(raw.size(), 256u);
    bitmap_ptr back = sheet(32, 32);
    decode_raw_diamond(back.get(), 0, 0, raw.data(), 256);
    for (int y = 0; y < 15; ++y)
      for (int x = 0; x < 32; ++x)
        ASSERT_EQ(pixel_at(back.get(), x, y),
                  in_diamond(x, y) ? pixel_at(s.get(), x, y) : 0);
  }
}

TEST(Decode, RawDiamondNeedsExactly256Bytes) {
  const byte_buffer data(257, 9);
  // A short, a long or an empty input draws nothing at all. Only exactly 256 bytes is decoded.
  for (int64_t n : {255, 257, 0}) {
    bitmap_ptr t = sheet(32, 32);
    decode_raw_diamond(t.get(), 0, 0, data.data(), n);
    EXPECT_EQ(pixels(t.get()), std::vector<int>(32 * 32, 0)) << n;
  }
}

TEST(Decode, RawDiamondDrawsZeros) {
  bitmap_ptr t = sheet(32, 32, 8);
  const byte_buffer zeros(256, 0);
  decode_raw_diamond(t.get(), 0, 0, zeros.data(), 256);
  // Zeros in raw data are painted over the 8 inside the diamond, not skipped. The corner at (0, 0)
  // keeps its 8.
  EXPECT_EQ(pixel_at(t.get(), 16, 7), 0);
  EXPECT_EQ(pixel_at(t.get(), 0, 0), 8);
}

TEST(Decode, GapOnlyPairMovesTheColumn) {
  bitmap_ptr t = sheet(32, 32);
  // Gap 5 with count 0 moves to column 5 without ending the row. The next gap 2 then lands the
  // colour 9 at column 7.
  const byte_buffer data = {5, 0, 2, 1, 9};
  decode_rle(t.get(), 0, 0, data.data(), 5);
  std::vector<int> expected(32 * 32, 0);
  expected[7] = 9;
  EXPECT_EQ(pixels(t.get()), expected);
}

TEST(Decode, RowsAndColumnsAreNotBounded) {
  bitmap_ptr t = sheet(100, 60);
  // Forty terminators step down to row 40. Then gap 40 from x = 3 puts the two 7s at columns 43
  // and 44.
  byte_buffer data(2 * 40, 0);  // 40 terminators
  for (uint8_t b : {40, 2, 7, 7}) data.push_back(b);
  decode_rle(t.get(), 3, 0, data.data(), int64_t(data.size()));
  EXPECT_EQ(pixel_at(t.get(), 43, 40), 7);
  EXPECT_EQ(pixel_at(t.get(), 44, 40), 7);
  // Whatever falls outside the target is dropped.
  decode_rle(t.get(), 90, 50, data.data(), int64_t(data.size()));
  decode_rle(t.get(), -200, -200, data.data(), int64_t(data.size()));
}

TEST(Decode, CutDataIsNeverReadPast) {
  bitmap_ptr t = sheet(32, 32);
  // Gap 3, count 5, but only two colours follow. Each prefix length 0..4 is decoded into the same
  // sheet, and the full one paints 1 and 2 at columns 3 and 4 and nothing at 5.
  const byte_buffer data = {3, 5, 1, 2};  // run of 5 with only 2 bytes
  for (int64_t n = 0; n <= 4; ++n) {
    byte_buffer exact(data.begin(), data.begin() + n);  // ASan sees overreads
    decode_rle(t.get(), 0, 0, exact.data(), n);
  }
  EXPECT_EQ(pixel_at(t.get(), 3, 0), 1);
  EXPECT_EQ(pixel_at(t.get(), 4, 0), 2);
  EXPECT_EQ(pixel_at(t.get(), 5, 0), 0);
}

TEST(DrawBlock, LaterSubtilesDrawOverEarlierOnes) {
  const byte_buffer raw(256, 3);
  // Gap 16 plus the header's x = 1 puts colour 5 at column 17 of row 7, over the raw diamond's 3.
  // Column 16 keeps the 3, and (24, 0) is off the diamond's top row, so it stays 0.
  const byte_buffer run = {16, 1, 5, 0, 0};
  std::vector<loaded_subtile> block(2);
  block[0].header.format = format_raw_diamond;
  block[0].header.data_length = 256;
  block[0].data = raw.data();
  block[0].data_available = 256;
  block[1].header.format = format_rle_floor;
  block[1].header.x = 1;
  block[1].header.y = 7;
  block[1].header.data_length = 5;
  block[1].data = run.data();
  block[1].data_available = 5;
  bitmap_ptr t = sheet(64, 64);
  draw_block(t.get(), 10, 20, block);
  EXPECT_EQ(pixel_at(t.get(), 10 + 16, 20 + 7), 3);
  EXPECT_EQ(pixel_at(t.get(), 10 + 17, 20 + 7), 5);
  EXPECT_EQ(pixel_at(t.get(), 10 + 24, 20), 0);
}

// Data the file does not hold reads as 0: a raw diamond short of bytes draws
// zeros for them, a run short of bytes draws zeros for the rest of its count.
TEST(DrawBlock, DataPastTheEndOfTheFileReadsAsZero) {
  // The 8 background shows what was painted. Block 0 asks for 3 colours but holds only 4, so
  // columns 1 and 2 get 0 and column 3 keeps 8. Block 1's first diamond row at y = 10 gets 0 3 4
  // then zeros, and its row 7, at y = 17, is all zeros.
  bitmap_ptr t = sheet(32, 32, 8);
  const byte_buffer bytes = {0, 3, 4};
  std::vector<loaded_subtile> block(2);
  block[0].header.format = format_rle_wall;
  block[0].header.data_length = 1000;
  block[0].data = bytes.data();
  block[0].data_available = 3;
  block[1].header.format = format_raw_diamond;
  block[1].header.y = 10;
  block[1].header.data_length = 256;
  block[1].data = bytes.data();
  block[1].data_available = 3;
  draw_block(t.get(), 0, 0, block);
  EXPECT_EQ(pixel_at(t.get(), 0, 0), 4);
  EXPECT_EQ(pixel_at(t.get(), 1, 0), 0);
  EXPECT_EQ(pixel_at(t.get(), 2, 0), 0);
  EXPECT_EQ(pixel_at(t.get(), 3, 0), 8);
  EXPECT_EQ(pixel_at(t.get(), 14, 10), 0);
  EXPECT_EQ(pixel_at(t.get(), 16, 10), 4);
  EXPECT_EQ(pixel_at(t.get(), 16, 17), 0);
}

TEST(RowsPut, FollowsTheDecoder) {
  // Five terminators skip rows 0–4. Row 5 puts 9 at column 0, two terminators follow, and row 7
  // puts 9 at column 3, so the span is rows 5..7.
  byte_buffer data(2 * 5, 0);
  for (uint8_t b : {0, 1, 9, 0, 0, 0, 0, 3, 1, 9}) data.push_back(b);
  loaded_subtile st;
  st.header.format = format_rle_wall;
  st.header.data_length = int32_t(data.size());
  st.data = data.data();
  st.data_available = int64_t(data.size());
  row_span span = rows_put(st);
  EXPECT_TRUE(span.any);
  EXPECT_EQ(span.top, 5);
  EXPECT_EQ(span.bottom, 7);

  // A data_length of 10 covers only the terminators, so nothing is put even though more data is
  // available.
  st.header.data_length = 10;
  EXPECT_FALSE(rows_put(st).any);

  st.header.format = format_raw_diamond;
  st.header.data_length = 256;
  span = rows_put(st);
  EXPECT_TRUE(span.any);
  EXPECT_EQ(span.top, 0);
  EXPECT_EQ(span.bottom, 14);
}

// A run far right of the cell and a run cut short by the data's end, past
// the file's end, count where the decoder puts them.
TEST(PointsPut, FollowsTheDecoder) {
  // Row 0 is empty. Row 1 has gap 250 and count 2, so columns 250–251. Row 2 has gap 3 and count
  // 200, but data_length leaves 20 bytes past the data, so columns 3–22 are painted with 0 and
  // still count. The box is therefore left 3, top 1, right 251, bottom 2.
  const byte_buffer data = {0, 0, 250, 2, 7, 7, 0, 0, 3, 200};
  loaded_subtile st;
  st.header.format = format_rle_wall;
  st.header.data_length = int32_t(data.size()) + 20;
  st.data = data.data();
  st.data_available = int64_t(data.size());
  point_box box = points_put(st);
  EXPECT_TRUE(box.any);
  EXPECT_EQ(box.left, 3);
  EXPECT_EQ(box.top, 1);
  EXPECT_EQ(box.right, 251);
  EXPECT_EQ(box.bottom, 2);
  // The last run is cut by data_length: 200 asked, 20 left, read as zeros.
  bitmap_ptr t = sheet(400, 8, 0);
  draw_block(t.get(), 0, 0, {st});
  for (int x = 0; x < 400; ++x) {
    for (int y = 0; y < 8; ++y) {
      if (x < box.left || x > box.right || y < box.top || y > box.bottom) {
        EXPECT_EQ(pixel_at(t.get(), x, y), 0) << x << ", " << y;
      }
    }
  }
  EXPECT_EQ(pixel_at(t.get(), 251, 1), 7);

  // A length of 2 covers only row 0's terminator.
  st.header.data_length = 2;
  EXPECT_FALSE(points_put(st).any);
  st.header.format = format_raw_diamond;
  st.header.data_length = 256;
  box = points_put(st);
  EXPECT_TRUE(box.any);
  EXPECT_EQ(box.right, 31);
  EXPECT_EQ(box.bottom, 14);
}

namespace {

// The codings read point by point as the library's getpixel reads a sheet:
// the colour inside, -1 outside. Slow and plain, to hold the fast paths to.
struct reference {
  // The sheet read. The reference only reads it, through `pixel_at`, which returns -1 off the
  // sheet.
  const image8* s;

  // Calls f with the box-relative column and row and the sheet's colour, rows top down and columns
  // left to right, which is the order raw diamond bytes take.
  template <class point_fn>
  void walk_diamond(int x, int y, point_fn f) const {
    for (int r = 0; r < diamond_height; ++r)
      for (int j = 0; j < diamond_rows[size_t(r)].width; ++j)
        f(diamond_rows[size_t(r)].x_offset + j, r,
          pixel_at(const_cast<image8*>(s), x + diamond_rows[size_t(r)].x_offset + j, y + r));
  }

  int diamond_is_opaque(int x, int y) const {
    bool opaque = true;
    walk_diamond(x, y, [&](int, int, int c) { opaque = opaque && c != 0; });
    return opaque ? -1 : 0;
  }
  int diamond_is_empty(int x, int y) const {
    bool empty = true;
    walk_diamond(x, y, [&](int, int, int c) { empty = empty && c == 0; });
    return empty ? -1 : 0;
  }
  // Any nonzero read, including -1 off the sheet, makes the cell not empty.
  int cell_is_empty(int x, int y) const {
    for (int r = 0; r < 32; ++r)
      for (int c = 0; c < 32; ++c)
        if (pixel_at(const_cast<image8*>(s), x + c, y + r) != 0) return 0;
    return -1;
  }
  byte_buffer raw_diamond(int x, int y) const {
    byte_buffer out;
    walk_diamond(x, y, [&](int, int, int c) { out.push_back(uint8_t(c)); });
    return out;
  }
  byte_buffer rle(int x, int y, int mode) const {
    // scratch starts at 0, so in diamond mode the corners outside the diamond become part of the
    // gaps. c & 0xFF turns an off-sheet -1 into 255, while whole-cell mode turns it into 0.
    int scratch[32][32] = {};
    int rows = 32;
    if (mode == rle_diamond_mode) {
      walk_diamond(x, y, [&](int col, int row, int c) { scratch[row][col] = c & 0xFF; });
      rows = diamond_height;
    } else {
      for (int r = 0; r < 32; ++r)
        for (int c = 0; c < 32; ++c) {
          const int p = pixel_at(const_cast<image8*>(s), x + c, y + r);
          scratch[r][c] = p < 0 ? 0 : p;  // a clipped blit leaves the outside 0
        }
    }
    byte_buffer out;
    for (int r = 0; r < rows; ++r) {
      int n = 0;
      for (;;) {
        int gap = 0;
        while (n < 32 && scratch[r][n] == 0) ++gap, ++n;
        // A row ending in zeros emits no pair for that tail, only the terminator.
        if (n == 32) break;
        out.push_back(uint8_t(gap));
        const int start = n;
        while (n < 32 && scratch[r][n] != 0) ++n;
        out.push_back(uint8_t(n - start));
        for (int i = start; i < n; ++i) out.push_back(uint8_t(scratch[r][i]));
        // A run that reaches column 32 ends the row with no trailing gap.
        if (n == 32) break;
      }
      // Every row ends with 0 0, so an empty row is just that pair.
      out.push_back(0);
      out.push_back(0);
    }
    return out;
  }
};

}  // namespace

// Every box position from wholly outside, across each border and corner, to
// wholly inside a sheet smaller than two cells, on sheets that are empty,
// pitted and nearly solid.
TEST(EdgeRules, FastPathsAgreeWithPointByPointReading) {
  // The sheet is smaller than two cells, and positions from -34 to the edge plus 2 include boxes
  // wholly outside on each side and crossing each border and corner.
  constexpr int w = 45, h = 38;
  std::mt19937 rng(5);
  // 100% zeros is an empty sheet, and 3% is nearly solid.
  for (int zero_percent : {100, 40, 3}) {
    bitmap_ptr s = sheet(w, h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        if (int(rng() % 100) >= zero_percent) put_pixel(s.get(), x, y, 1 + int(rng() % 255));
    const reference ref{s.get()};
    for (int y = -34; y <= h + 2; ++y)
      for (int x = -34; x <= w + 2; ++x) {
        const std::string at = std::to_string(zero_percent) + "% zeros at " +
                               std::to_string(x) + ", " + std::to_string(y);
        const int empty = ref.diamond_is_empty(x, y), opaque = ref.diamond_is_opaque(x, y);
        ASSERT_EQ(diamond_is_empty(s.get(), x, y), empty) << at;
        ASSERT_EQ(diamond_is_opaque(s.get(), x, y), opaque) << at;
        ASSERT_EQ(cell_is_empty(s.get(), x, y), ref.cell_is_empty(x, y)) << at;
        byte_buffer raw;
        write_raw_diamond(raw, s.get(), x, y);
        ASSERT_EQ(raw, ref.raw_diamond(x, y)) << at;
        ASSERT_EQ(rle(s.get(), x, y, rle_diamond_mode), ref.rle(x, y, rle_diamond_mode)) << at;
        ASSERT_EQ(rle(s.get(), x, y, rle_whole_cell_mode), ref.rle(x, y, rle_whole_cell_mode)) << at;

        // The builder's single read decides and codes as the tests and
        // encoders above do.
        diamond_view v;
        view_diamond(s.get(), x, y, v);
        ASSERT_EQ(diamond_view_empty(v), empty == -1) << at;
        ASSERT_EQ(diamond_view_opaque(v), opaque == -1) << at;
        // The leading 7 checks that `append_diamond` adds after the existing bytes rather than
        // replacing them.
        byte_buffer stored = {7};  // appended after what is already there
        const uint16_t format = append_diamond(stored, v);
        // An opaque diamond is stored raw, and any other as diamond-mode runs under
        // `format_rle_floor`.
        ASSERT_EQ(format, opaque ? format_raw_diamond : format_rle_floor) << at;
        byte_buffer expected = {7};
        const byte_buffer data = opaque ? ref.raw_diamond(x, y) : ref.rle(x, y, rle_diamond_mode);
        expected.insert(expected.end(), data.begin(), data.end());
        ASSERT_EQ(stored, expected) << at;
      }
  }
}

// The indices marked are those the decoder puts, on random data of both
// codings, cut short by the file or not, drawn where nothing is clipped.
TEST(IndicesDrawn, AsDrawBlockPutsThem) {
  std::mt19937 rng(7);
  for (int round = 0; round < 300; ++round) {
    // Every third round is a 256-byte raw diamond. For runs, a quarter of the bytes are 0–3, so
    // short gaps, counts and terminators turn up often.
    const bool raw = round % 3 == 0;
    byte_buffer data(raw ? 256 : rng() % 200);
    for (uint8_t& b : data) b = uint8_t(rng() % 4 == 0 ? rng() % 4 : rng());
    loaded_subtile st;
    st.header.format = raw ? format_raw_diamond : format_rle_wall;
    // Odd rounds stretch data_length up to 40 bytes past the data, so the tail reads as zeros. Raw
    // rounds keep exactly 256.
    st.header.data_length = int32_t(data.size()) + (round % 2 ? int32_t(rng() % 40) : 0);
    if (raw && round % 2) st.header.data_length = 256;
    st.data = data.data();
    // Every fifth round, data_available is cut to a random prefix.
    st.data_available = round % 5 == 0 ? int64_t(rng() % (data.size() + 1)) : int64_t(data.size());
    const point_box box = points_put(st);
    // The sheet is sized to the box so nothing is clipped, and it is 1×1 when nothing is put.
    bitmap_ptr t = sheet(box.any ? int(box.right) + 1 : 1, box.any ? int(box.bottom) + 1 : 1, 0);
    draw_block(t.get(), 0, 0, {st});
    std::array<bool, 256> put{}, marked{};
    put[0] = marked[0] = true;  // the sheet's own 0 hides a drawn one
    for (int y = 0; y < t->h; ++y)
      for (int x = 0; x < t->w; ++x) put[t->line[y][x]] = true;
    mark_indices_drawn({st}, marked);
    EXPECT_EQ(marked, put) << round;
  }
}
