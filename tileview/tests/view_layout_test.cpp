#include "view_layout.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "block_table.h"
#include "fatal.h"
#include "view_fixture.h"

namespace {

struct group_case {
  int32_t orientation, main_index, sub_index;
  std::vector<int32_t> orientations;
  std::vector<std::vector<size_t>> slots;
};

std::vector<view_page> laid_out(const dt1_model& model, bool flags = false,
                                int64_t max_side = max_view_side) {
  view_options o;
  o.flags = flags;
  o.title = "x.dt1";
  o.max_side = max_side;
  return lay_out_view(model, group_blocks(model), o);
}

const placed_block* find_block(const view_page& page, size_t block) {
  for (const placed_block& b : page.blocks)
    if (b.block == block) return &b;
  return nullptr;
}

const placed_text* find_text(const view_page& page, const std::string& text) {
  for (const placed_text& t : page.texts)
    if (t.text == text) return &t;
  return nullptr;
}

// A group's caption may be wrapped at its double spaces: the lines under
// the first, joined again.
std::string caption_from(const view_page& page, const placed_text& first) {
  std::string caption = first.text;
  for (int64_t y = first.y + line_height;; y += line_height) {
    const placed_text* next = nullptr;
    for (const placed_text& t : page.texts)
      if (t.x == first.x && t.y == y) next = &t;
    if (!next) return caption;
    caption += "  " + next->text;
  }
}

const placed_text* find_caption(const view_page& page, const std::string& caption) {
  for (const placed_text& t : page.texts)
    if (t.text.rfind("main ", 0) == 0 && caption_from(page, t) == caption) return &t;
  return nullptr;
}

}  // namespace

TEST(ViewGroups, ReadingOrderAndSlots) {
  const dt1_model model = loaded_model(make_dt1(mixed_set()));
  const std::vector<group_case> expected = {
      {0, 0, 5, {0}, {{16}}},
      {0, 1, 0, {0}, {{1}, {6}, {21}}},
      {0, 2, 0, {0}, {{4}, {9}, {18}}},
      {1, 4, 0, {1, 16}, {{0, 2}, {8}}},
      {2, 4, 1, {2, 17}, {{12, 13}}},
      {3, 5, 0, {3, 4, 18}, {{5, 7, 10}}},
      {7, 6, 0, {7, 19}, {{14, 15}}},
      {16, 9, 9, {16}, {{11}}},
      {17, 4, 0, {17}, {{20}}},
      {12, 1, 0, {12}, {{17}}},
      {13, 1, 0, {13}, {{3}}},
      {15, 0, 0, {15}, {{19}}},
  };
  const std::vector<view_group> groups = group_blocks(model);
  ASSERT_EQ(groups.size(), expected.size());
  for (size_t i = 0; i < groups.size(); ++i) {
    const view_group& g = groups[i];
    const group_case& e = expected[i];
    EXPECT_EQ(g.orientation, e.orientation) << i;
    EXPECT_EQ(g.main_index, e.main_index) << i;
    EXPECT_EQ(g.sub_index, e.sub_index) << i;
    EXPECT_EQ(g.orientations, e.orientations) << i;
    std::vector<std::vector<size_t>> slots;
    for (const view_slot& s : g.slots) slots.push_back(s.blocks);
    EXPECT_EQ(slots, e.slots) << i;
  }
  EXPECT_EQ(group_caption(groups[5]), "main 5  orientation 3+4+18  sub 0");
  EXPECT_EQ(group_caption(groups[1]), "main 1  orientation 0  sub 0");
  EXPECT_EQ(block_caption(model, groups[2], 9, 1),
            (std::vector<std::string>{"block 9", "rarity 1", "frame 1"}));
  EXPECT_EQ(block_caption(model, groups[3], 2, -1),
            (std::vector<std::string>{"block 2", "rarity 1", "orientation 16"}));
}

// Each block once, in its group's cell: the nearest caption at or left of
// it on its row is its group's. Walls that complete each other share an
// origin; variants stand side by side on one line.
TEST(ViewLayout, EveryBlockOnceAtItsGroupsPlace) {
  const dt1_model model = loaded_model(make_dt1(mixed_set()));
  const std::vector<view_group> groups = group_blocks(model);
  for (bool flags : {false, true}) {
    const std::vector<view_page> pages = laid_out(model, flags);
    ASSERT_EQ(pages.size(), 1u);
    const view_page& page = pages[0];
    std::multiset<size_t> seen;
    for (const placed_block& b : page.blocks) {
      seen.insert(b.block);
      const placed_text* own = find_caption(page, group_caption(groups[b.group]));
      ASSERT_NE(own, nullptr);
      const int64_t left = b.x + block_extent(model.blocks[b.block]).left;
      const placed_text* nearest = nullptr;
      for (const placed_text& t : page.texts)
        if (t.y == own->y && t.x <= left && t.text.rfind("main ", 0) == 0 &&
            (!nearest || t.x > nearest->x))
          nearest = &t;
      EXPECT_EQ(nearest, own) << "block " << b.block;
      EXPECT_LT(own->y + glyph_height, b.top) << "block " << b.block;
      EXPECT_LE(b.bottom, page.height) << "block " << b.block;
    }
    EXPECT_EQ(seen.size(), model.blocks.size());
    for (size_t i = 0; i < model.blocks.size(); ++i) EXPECT_EQ(seen.count(i), 1u) << i;

    auto origin = [&](size_t block) {
      const placed_block* b = find_block(page, block);
      return b ? std::make_pair(b->x, b->y) : std::make_pair(int64_t(-1), int64_t(-1));
    };
    for (auto [upper, lower] : {std::pair{0, 2}, {12, 13}, {5, 7}, {5, 10}, {14, 15}})
      EXPECT_EQ(origin(size_t(upper)), origin(size_t(lower))) << upper << " and " << lower;
    EXPECT_EQ(origin(0).second, origin(8).second);
    EXPECT_LT(origin(0).first, origin(8).first);
    EXPECT_LT(origin(4).first, origin(9).first);
    EXPECT_LT(origin(9).first, origin(18).first);
    // Walls of one row stand on one line.
    EXPECT_EQ(origin(0).second, origin(14).second);
  }
}

// With -flags, a floor's cells lie over it where its diamonds are; any
// other block's lie apart, below its picture, in the same arrangement.
TEST(ViewLayout, FlagCellsOverFloorsAndUnderWalls) {
  std::vector<fixture_block> set = {with_floor_diamonds(view_block(0, 1, 1), 1),
                                    with_wall_cells(view_block(1, 1, 1), -96, 0, 5, 9)};
  for (int k = 0; k < 25; ++k) {
    set[0].header.subtile_flags[size_t(k)] = uint8_t(100 + k);
    set[1].header.subtile_flags[size_t(k)] = uint8_t(150 + k);
  }
  const dt1_model model = loaded_model(make_dt1(set));
  const view_page page = laid_out(model, true)[0];
  const placed_block* floor = find_block(page, 0);
  const placed_block* wall = find_block(page, 1);
  ASSERT_TRUE(floor && wall);
  std::map<int, placed_cell> cells;
  for (const placed_cell& c : all_cells(model, page)) cells.emplace(c.flags, c);
  // Table column "rc" is grid x c - 1, grid y r - 1.
  for (const floor_position& p : floor_positions) {
    const int r = p.grid_y + 1, c = p.grid_x + 1;
    const int k = flag_byte_of_column[size_t((r - 1) * 5 + c - 1)];
    ASSERT_EQ(cells.count(100 + k), 1u) << k;
    EXPECT_EQ(cells[100 + k].x, floor->x + p.x) << k;
    EXPECT_EQ(cells[100 + k].y, floor->y + p.y) << k;
    ASSERT_EQ(cells.count(150 + k), 1u) << k;
    EXPECT_GE(cells[150 + k].y, wall->bottom) << k;
    EXPECT_EQ(cells[150 + k].x - cells[150].x, cells[100 + k].x - cells[100].x) << k;
    EXPECT_EQ(cells[150 + k].y - cells[150].y, cells[100 + k].y - cells[100].y) << k;
  }
  // The legend: one cell per bit, at the top, beside the bit's value and
  // name, as the table's numbers add the bits up and the page names them.
  const char* const legend[] = {"1  blocks walking", "2  blocks light and line of sight",
                                "4  blocks jumping", "8  blocks the player but not hirelings",
                                "16  unknown", "32  blocks light only", "64  unknown",
                                "128  unknown"};
  for (int bit = 0; bit < flag_bits; ++bit) {
    ASSERT_EQ(cells.count(1 << bit), 1u) << bit;
    EXPECT_LT(cells[1 << bit].y, floor->top) << bit;
    const placed_text* text = find_text(page, legend[bit]);
    ASSERT_NE(text, nullptr) << legend[bit];
    EXPECT_EQ(text->y, cells[1 << bit].y + 4) << legend[bit];
  }
}

namespace {

// n upper walls of their own groups, each `height` pixels tall.
dt1_model tall_walls(int n, int height) {
  std::vector<fixture_block> set;
  for (int i = 0; i < n; ++i)
    set.push_back(with_wall_cells(view_block(1, i, 0), -height, 0, 1, uint8_t(1 + i)));
  return loaded_model(make_dt1(set));
}

}  // namespace

// Rows of tall walls: three rows fill a page of exactly their height, and
// one pixel less sends the third row to a page of its own.
TEST(ViewLayout, PagingStartsPastTheLimit) {
  const int height = 2048;
  size_t per_row = 0;
  const view_page wide = laid_out(tall_walls(20, height))[0];
  for (const placed_block& b : wide.blocks) per_row += b.y == wide.blocks[0].y;
  ASSERT_GT(per_row, 1u);
  ASSERT_LT(per_row, 20u);
  const int n = int(per_row);
  const int64_t three_rows = laid_out(tall_walls(3 * n, height))[0].height;
  const int64_t two_rows = laid_out(tall_walls(2 * n, height))[0].height;
  ASSERT_GT(three_rows, two_rows + height);
  const dt1_model model = tall_walls(3 * n, height);

  std::vector<view_page> pages = laid_out(model, false, three_rows);
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_EQ(pages[0].height, three_rows);

  pages = laid_out(model, false, three_rows - 1);
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(pages[0].height, two_rows);
  EXPECT_EQ(pages[0].blocks.size(), 2 * per_row);
  EXPECT_EQ(pages[1].blocks.size(), per_row);
  for (const view_page& p : pages) {
    EXPECT_LE(p.height, three_rows - 1);
    EXPECT_NE(find_text(p, "x.dt1, page " + std::to_string(&p - &pages[0] + 1) + " of 2"),
              nullptr);
  }
  for (const placed_block& b : pages[1].blocks) EXPECT_GE(b.block, 2 * per_row);
}

// A block that no page can hold is refused by name.
TEST(ViewLayout, BlockLargerThanAPage) {
  const dt1_model model = tall_walls(1, 32768);
  try {
    laid_out(model);
    FAIL() << "laid out";
  } catch (const fatal_error& e) {
    // Its cell: the wall's width; the caption on two lines, the wall and the
    // block's two lines.
    EXPECT_STREQ(e.what(),
                 "block 0 would be 160 x 32822 pixels in the view, more than a page of 16384 can hold\n");
  }
}
