#include "remap.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "drawing.h"
#include "pcx_io.h"
#include "run.h"

namespace {

colormap filled_map(int32_t value) {
  colormap m;
  m.fill(value);
  return m;
}

game_palette filled_palette(game_colour c) {
  game_palette p;
  p.fill(c);
  return p;
}

const game_colour black{0, 0, 0};
const game_colour white{255, 255, 255};

TEST(remap_table, each_kind_of_map_value) {
  struct test_case {
    int k;
    int32_t value;
    int64_t entry;
  };
  // Every other colour maps to 1 and so is a candidate; all colours are
  // alike, so a search settles on the lowest candidate.
  const test_case cases[] = {
      {0, 200, 0},   {0, -1, 0},    {0, -7, 0},
      {5, 0, 0},     {5, 9, 9},     {5, 255, 255},
      {5, 256, 256}, {5, 300, 300}, {5, -7, 7},
      {5, -300, 300}, {5, INT32_MIN, int64_t(1) << 31},
      {5, -1, 1},    {1, -1, 2},
  };
  for (const test_case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.k << " -> " << c.value);
    colormap map = filled_map(1);
    map[c.k] = c.value;
    const remap_table t = build_remap_table(map, filled_palette(black));
    EXPECT_EQ(t[c.k], c.entry);
    EXPECT_EQ(t[0], 0);
  }
}

// Colour 10 is black; 1 is red 13 away, 2 green 9 away, 3 blue 20 away:
// 12844, 12150 and 11200 once weighted, so a plain sum of squares, or the
// channels read in the wrong order, picks differently.
TEST(remap_table, search_weighs_red_green_and_blue) {
  std::vector<unsigned char> bytes(game_palette_bytes, 255);
  auto set = [&](int i, int b, int g, int r) {
    bytes[3 * i] = uint8_t(b);
    bytes[3 * i + 1] = uint8_t(g);
    bytes[3 * i + 2] = uint8_t(r);
  };
  set(10, 0, 0, 0);
  set(1, 0, 0, 13);
  set(2, 0, 9, 0);
  set(3, 20, 0, 0);
  const game_palette pal = parse_game_palette(bytes);

  struct test_case {
    std::vector<int> candidates;
    int64_t choice;
  };
  const test_case cases[] = {
      {{1}, 1}, {{1, 2}, 2}, {{1, 3}, 3}, {{2, 3}, 3}, {{1, 2, 3}, 3},
      {{1, 2, 200}, 2},  // colour 200 is white, far from all
  };
  for (const test_case& c : cases) {
    colormap map = filled_map(-2);
    map[10] = -1;
    for (int j : c.candidates) map[j] = j;
    EXPECT_EQ(build_remap_table(map, pal)[10], c.choice);
  }
}

TEST(remap_table, equal_distances_keep_the_lower_index) {
  game_palette pal = filled_palette(white);
  pal[50] = pal[40] = pal[20] = black;
  colormap map = filled_map(-2);
  map[50] = -1;
  map[40] = 40;
  map[20] = 20;
  EXPECT_EQ(build_remap_table(map, pal)[50], 20);
}

TEST(remap_table, only_candidates_are_chosen) {
  game_palette pal = filled_palette(white);
  pal[0] = pal[9] = pal[30] = pal[31] = black;
  colormap map = filled_map(-2);
  map[9] = -1;
  map[30] = -30;  // its own colour elsewhere: not offered
  map[31] = -1;   // itself searching: not offered
  map[200] = 0;   // sends to 0 but stays a candidate
  EXPECT_EQ(build_remap_table(map, pal)[9], 200);

  map[200] = -2;
  const remap_table none = build_remap_table(map, pal);
  EXPECT_EQ(none[9], 0);
  EXPECT_EQ(none[31], 0);
}

TEST(remap_table, search_gives_the_index_not_its_map_value) {
  game_palette pal = filled_palette(white);
  pal[4] = pal[60] = black;
  colormap map = filled_map(-2);
  map[4] = -1;
  map[60] = 100;
  const remap_table t = build_remap_table(map, pal);
  EXPECT_EQ(t[4], 60);
  EXPECT_EQ(t[60], 100);
}

// Missing bytes count as -1, not as 0: black at colour 2 is then 254 away
// from a colour that lies wholly past the end.
TEST(remap_table, bytes_past_a_short_file_take_part_as_minus_one) {
  std::vector<unsigned char> bytes(9, 0);  // colours 0 to 2 black
  const game_palette pal = parse_game_palette(bytes);
  colormap map = filled_map(-2);
  map[200] = -1;
  map[2] = 2;
  map[100] = 100;
  EXPECT_EQ(build_remap_table(map, pal)[200], 100);
}

TEST(game_palette, reads_blue_green_red_from_the_first_768_bytes) {
  std::vector<unsigned char> bytes(800);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 7);
  const game_palette pal = parse_game_palette(bytes);
  EXPECT_EQ(pal[1].blue, 21);
  EXPECT_EQ(pal[1].green, 28);
  EXPECT_EQ(pal[1].red, 35);
  EXPECT_EQ(pal[255].red, uint8_t(767 * 7));

  bytes.resize(5);
  const game_palette short_pal = parse_game_palette(bytes);
  EXPECT_EQ(short_pal[1].blue, 21);
  EXPECT_EQ(short_pal[1].green, 28);
  EXPECT_EQ(short_pal[1].red, -1);
  EXPECT_EQ(short_pal[2].blue, -1);
  EXPECT_EQ(short_pal[255].red, -1);
}

TEST(game_palette, file_may_be_short_but_must_be_readable) {
  temp_dir dir;
  game_palette pal;
  EXPECT_FALSE(read_game_palette(dir / "missing.dat", pal));
  EXPECT_FALSE(read_game_palette(dir.path(), pal));
  write_file(dir / "short.dat", std::string("\x01\x02\x03\x04", 4));
  ASSERT_TRUE(read_game_palette(dir / "short.dat", pal));
  EXPECT_EQ(pal[0].red, 3);
  EXPECT_EQ(pal[1].blue, 4);
  EXPECT_EQ(pal[1].green, -1);
}

TEST(remap_pixels, looks_each_pixel_up_once_and_keeps_the_low_8_bits) {
  remap_table t;
  for (int i = 0; i < 256; ++i) t[i] = i;
  t[5] = 7;
  t[7] = 9;
  t[8] = 300;
  t[9] = 256;
  t[255] = 1;
  bitmap_ptr b = make_sheet(3, 2);
  ASSERT_TRUE(b);
  const int before[2][3] = {{5, 7, 8}, {9, 255, 0}};
  const int after[2][3] = {{7, 9, 44}, {0, 1, 0}};
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) put_pixel(b.get(), x, y, before[y][x]);
  remap_pixels(b.get(), t);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) EXPECT_EQ(pixel_at(b.get(), x, y), after[y][x]);
}

}  // namespace
