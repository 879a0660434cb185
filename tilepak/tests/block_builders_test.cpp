/*
 * Checks the three block builders by building each into a fresh area that starts at offset 1000,
 * then decoding the sub-tile headers back out of that area. The tests compare positions, formats,
 * data lengths, widths and block heights against hand-counted values. build selects the builder,
 * and expect_contiguous checks that the headers come first and the data follows them with no gaps.
 */
#include "block_builders.h"

#include <gtest/gtest.h>

#include "fixtures.h"
#include "subtile.h"

namespace {

struct built_block {
  block_header header;
  byte_buffer area;
  std::vector<subtile_header> subtiles;
};

enum builder { floor_builder, upper_builder, lower_builder };

// Headers are decoded from the start of the area at k * subtile_header_size, so the builders must
// place every header before any data.
built_block build(builder which, image8* sheet, int x0 = 0, int y0 = 0,
                  int64_t area_start = 1000) {
  built_block b;
  switch (which) {
    case floor_builder:
      build_floor_block(b.area, area_start, sheet, x0, y0, b.header);
      break;
    case upper_builder:
      build_upper_wall(b.area, area_start, sheet, x0, y0, b.header);
      break;
    case lower_builder:
      build_lower_wall(b.area, area_start, sheet, x0, y0, b.header);
      break;
  }
  const byte_source src{b.area.data(), int64_t(b.area.size())};
  for (int k = 0; k < b.header.subtile_count; ++k)
    b.subtiles.push_back(decode_subtile_header(src, k * subtile_header_size));
  return b;
}

// Every sub-tile's data follows the previous one's with no gap.
void expect_contiguous(const built_block& b) {
  // The first data begins just past the last header.
  int32_t offset = subtile_header_size * b.header.subtile_count;
  for (const subtile_header& h : b.subtiles) {
    EXPECT_EQ(h.data_offset, offset);
    offset += h.data_length;
  }
  // subtiles_length must be zero for a block with no sub-tiles, not the size of an empty header
  // block.
  EXPECT_EQ(b.header.subtiles_length, b.header.subtile_count ? offset : 0);
  EXPECT_EQ(size_t(offset), b.area.size());
}

// Fills a whole cell, x to x + 31 and y to y + 31 inclusive.
void paint_cell(image8* s, int x, int y, int colour = 5) {
  fill_rect(s, x, y, x + 31, y + 31, colour);
}

}  // namespace

TEST(FloorBlock, PositionsTable) {
  const floor_position first = floor_positions[0], last = floor_positions[24];
  EXPECT_EQ(first.x, 64);
  EXPECT_EQ(first.y, 64);
  EXPECT_EQ(first.grid_x, 4);
  EXPECT_EQ(first.grid_y, 4);
  EXPECT_EQ(floor_positions[4].x, 0);
  EXPECT_EQ(floor_positions[4].y, 32);
  EXPECT_EQ(floor_positions[4].grid_x, 0);  // the left corner
  EXPECT_EQ(floor_positions[4].grid_y, 4);
  EXPECT_EQ(floor_positions[13].x, 48);
  EXPECT_EQ(floor_positions[13].y, 24);
  EXPECT_EQ(floor_positions[20].x, 128);
  EXPECT_EQ(last.x, 64);
  EXPECT_EQ(last.y, 0);
  EXPECT_EQ(last.grid_x, 0);
  EXPECT_EQ(last.grid_y, 0);
}

// An empty floor still reports height -128 and width 160, and its subtiles_offset still points at
// area_start.
TEST(FloorBlock, EmptyArea) {
  bitmap_ptr s = filled_sheet(160, 80);
  const built_block b = build(floor_builder, s.get());
  EXPECT_EQ(b.header.subtile_count, 0);
  EXPECT_EQ(b.header.subtiles_length, 0);
  EXPECT_EQ(b.header.subtiles_offset, 1000);
  EXPECT_EQ(b.header.height, -128);
  EXPECT_EQ(b.header.width, 160);
  EXPECT_TRUE(b.area.empty());
}

// The headers take 500 bytes, so the first data starts at 500. The total is 500 + 25 * 256 = 6900.
TEST(FloorBlock, FullyPaintedAreaIs25RawDiamonds) {
  bitmap_ptr s = filled_sheet(160, 80, 7);
  const built_block b = build(floor_builder, s.get());
  EXPECT_EQ(b.header.subtile_count, 25);
  EXPECT_EQ(b.header.subtiles_length, 6900);
  ASSERT_EQ(b.subtiles.size(), 25u);
  EXPECT_EQ(b.subtiles[0].data_offset, 500);
  for (size_t i = 0; i < 25; ++i) {
    EXPECT_EQ(b.subtiles[i].format, format_raw_diamond);
    EXPECT_EQ(b.subtiles[i].data_length, 256);
    EXPECT_EQ(b.subtiles[i].x, floor_positions[i].x);
    EXPECT_EQ(b.subtiles[i].y, floor_positions[i].y);
    EXPECT_EQ(b.subtiles[i].grid_x, floor_positions[i].grid_x);
    EXPECT_EQ(b.subtiles[i].grid_y, floor_positions[i].grid_y);
  }
  expect_contiguous(b);
}

TEST(FloorBlock, OneDiamondAndItsCoding) {
  bitmap_ptr s = filled_sheet(400, 300);
  const int x0 = 160, y0 = 80;
  // The pixel sits on row 7 of the diamond placed at (64, 0), 16 columns into its box.
  put_pixel(s.get(), x0 + 64 + 16, y0 + 7, 9);  // the top diamond, grid (0, 0)
  put_pixel(s.get(), x0 + 64, y0, 200);  // a corner of its box: plays no part
  built_block b = build(floor_builder, s.get(), x0, y0);
  ASSERT_EQ(b.header.subtile_count, 1);
  EXPECT_EQ(b.subtiles[0].x, 64);
  EXPECT_EQ(b.subtiles[0].y, 0);
  EXPECT_EQ(b.subtiles[0].grid_x, 0);
  EXPECT_EQ(b.subtiles[0].grid_y, 0);
  // A single header comes before the data, hence offset 20.
  EXPECT_EQ(b.subtiles[0].data_offset, 20);
  EXPECT_EQ(b.subtiles[0].format, format_rle_floor);
  EXPECT_EQ(b.subtiles[0].data_length, 30 - 2 + 5);
  expect_contiguous(b);
}

// The 160 x 80 floor box reaches past a 100 x 60 sheet. Pixels on the sheet read 3 and pixels past
// it read 255, diamond by diamond, row by row.
TEST(FloorBlock, DiamondsPastTheSheetEdge) {
  bitmap_ptr s = filled_sheet(100, 60, 3);
  const built_block b = build(floor_builder, s.get());
  EXPECT_EQ(b.header.subtile_count, 25);  // outside points are never empty
  for (size_t i = 0; i < 25; ++i) {
    const floor_position& p = floor_positions[i];
    EXPECT_EQ(b.subtiles[i].format, format_raw_diamond) << i;
    const uint8_t* data = b.area.data() + b.subtiles[i].data_offset;
    size_t k = 0;
    // Walks each diamond's 15 rows in the order its raw data stores them.
    for (int r = 0; r < 15; ++r)
      for (int j = 0; j < diamond_rows[size_t(r)].width; ++j, ++k) {
        const int x = p.x + diamond_rows[size_t(r)].x_offset + j, y = p.y + r;
        ASSERT_EQ(data[k], x < 100 && y < 60 ? 3 : 255) << i;
      }
  }
}

// In these cases a sub-tile's y is the cell's top minus the sheet height. For example, row 5 of a
// 256-pixel sheet gives 160 - 256 = -96, and row 2 of a 100-pixel sheet gives 64 - 100 = -36.
TEST(WallBlocks, UpperWallHeights) {
  struct upper_case {
    int sheet_height;
    int row;
    int expected_y;
    int expected_height;
  };
  const upper_case cases[] = {
      {256, 5, -96, -128}, {256, 7, -32, -64}, {256, 0, -256, -288},
      {100, 2, -36, -64},
  };
  for (const upper_case& c : cases) {
    bitmap_ptr s = filled_sheet(160, c.sheet_height);
    paint_cell(s.get(), 0, 32 * c.row);
    // Paints colour 0 over the four lines of the partial last row.
    if (c.sheet_height % 32 != 0) fill_rect(s.get(), 0, 96, 159, 99, 0);
    const built_block b = build(upper_builder, s.get());
    // A partial last row reaches past the bottom: its cells are all present.
    const int partial = c.sheet_height % 32 ? 5 : 0;
    ASSERT_EQ(b.header.subtile_count, 1 + partial) << c.sheet_height;
    EXPECT_EQ(b.subtiles[0].y, c.expected_y) << c.sheet_height;
    EXPECT_EQ(b.header.height, c.expected_height) << c.sheet_height;
    EXPECT_EQ(b.subtiles[0].format, format_rle_wall);
    expect_contiguous(b);
  }
}

// A lower wall's sub-tile y is the cell's top minus 96. The expected heights follow one pattern:
// the painted cell with the greatest y gives its bottom, which is negated, and 128 is added when
// rows 0 to 3 hold nothing. Here 160 + 32 gives -192, because row 2 is painted.
TEST(WallBlocks, LowerWallHeights) {
  bitmap_ptr s = filled_sheet(160, 256);
  paint_cell(s.get(), 64, 32 * 5);
  paint_cell(s.get(), 0, 32 * 2);
  built_block b = build(lower_builder, s.get());
  EXPECT_EQ(b.header.height, -192);
  ASSERT_EQ(b.header.subtile_count, 2);
  EXPECT_EQ(b.subtiles[0].y, 160 - 96);  // bottom row first
  EXPECT_EQ(b.subtiles[1].y, 64 - 96);

  // Painting over the cell at row 2 with 0 empties it, as the next height shows.
  fill_rect(s.get(), 0, 64, 31, 95, 0);
  b = build(lower_builder, s.get());
  EXPECT_EQ(b.header.height, -64);  // rows 0 to 3 empty: 128 added

  clear_image(s.get());
  b = build(lower_builder, s.get());
  // With nothing painted, the lower wall's height is the 128 alone, while the upper wall's is 0.
  EXPECT_EQ(b.header.height, 128);
  EXPECT_EQ(b.header.width, 0);
  EXPECT_EQ(b.header.subtile_count, 0);
  EXPECT_EQ(b.header.subtiles_length, 0);
  EXPECT_EQ(b.header.subtiles_offset, 1000);

  b = build(upper_builder, s.get());
  EXPECT_EQ(b.header.height, 0);
  EXPECT_EQ(b.header.width, 0);
}

// Width reaches the right edge of the rightmost painted cell, so a cell at 0 gives 32 and a cell
// at 128 gives 160. Within one row, sub-tiles are listed from right to left.
TEST(WallBlocks, WidthAndOrderWithinARow) {
  bitmap_ptr s = filled_sheet(160, 64);
  paint_cell(s.get(), 0, 32);
  built_block b = build(upper_builder, s.get());
  EXPECT_EQ(b.header.width, 32);
  paint_cell(s.get(), 128, 32, 6);
  paint_cell(s.get(), 64, 32, 7);
  b = build(upper_builder, s.get());
  EXPECT_EQ(b.header.width, 160);
  ASSERT_EQ(b.subtiles.size(), 3u);
  EXPECT_EQ(b.subtiles[0].x, 128);
  EXPECT_EQ(b.subtiles[1].x, 64);
  EXPECT_EQ(b.subtiles[2].x, 0);
  for (const subtile_header& h : b.subtiles) {
    EXPECT_EQ(h.grid_x, 0);
    EXPECT_EQ(h.grid_y, 0);
    EXPECT_EQ(h.data_length, 36 * 32);
  }
}

// Nothing is painted, yet all seven cells appear, each with the same 64 bytes of data.
TEST(WallBlocks, CellsPastTheSheetArePresentButTransparent) {
  bitmap_ptr s = filled_sheet(200, 64);
  // From y0 = 32 the second row lies below the sheet; from x0 = 100 the
  // right-hand columns lie past its right edge.
  const built_block b = build(upper_builder, s.get(), 100, 32);
  EXPECT_EQ(b.header.subtile_count, 5 + 2);
  for (const subtile_header& h : b.subtiles) EXPECT_EQ(h.data_length, 64);
}

// The lowest cell at 2016 ends at 2048. Rows 0 to 3 are empty, so the height is -2048 + 128 =
// -1920.
TEST(WallBlocks, SheetsTallerThan1600Pixels) {
  bitmap_ptr s = filled_sheet(160, 2048);
  paint_cell(s.get(), 32, 2016);
  paint_cell(s.get(), 32, 1600);
  const built_block b = build(lower_builder, s.get());
  ASSERT_EQ(b.header.subtile_count, 2);
  EXPECT_EQ(b.subtiles[0].y, 2016 - 96);
  EXPECT_EQ(b.header.height, -2048 + 128);
}
