#include "laid_layout.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "fatal.h"
#include "floor_grid.h"
#include "view_fixture.h"

namespace {

laid_options lay(int size, uint32_t seed = default_laid_seed) {
  laid_options l;
  l.size = size;
  l.seed = seed;
  return l;
}

std::vector<view_page> laid_out(const dt1_model& model, const laid_options& l = {},
                                int64_t max_side = max_view_side) {
  view_options o;
  o.title = "x.dt1";
  o.max_side = max_side;
  return lay_out_laid(model, group_blocks(model), l, o);
}

struct found_area {
  const view_page* page = nullptr;
  const placed_area* area = nullptr;
};

found_area area_of(const std::vector<view_page>& pages, int32_t main, int32_t sub) {
  for (const view_page& p : pages)
    for (const placed_area& a : p.areas)
      if (a.main_index == main && a.sub_index == sub) return {&p, &a};
  return {};
}

// The block each diamond (i, j) shows, found by where it lies on the floor
// grid from diamond (0, 0), which is drawn first.
std::map<std::pair<int, int>, size_t> diamonds(const found_area& f, int n) {
  std::map<std::pair<int, int>, size_t> out;
  const placed_block& first = f.page->blocks[f.area->places.at(0)];
  for (size_t k : f.area->places) {
    const placed_block& b = f.page->blocks[k];
    bool on_grid = false;
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j) {
        const floor_place p = floor_area_place(i, j);
        if (b.x - first.x == p.x && b.y - first.y == p.y) {
          EXPECT_TRUE(out.emplace(std::make_pair(i, j), b.block).second) << i << ", " << j;
          on_grid = true;
        }
      }
    EXPECT_TRUE(on_grid) << b.x - first.x << ", " << b.y - first.y;
  }
  return out;
}

fixture_block floor_of(int32_t main, int32_t sub, int32_t rarity, int colour,
                       bool animated = false) {
  return with_floor_diamonds(view_block(0, main, sub, rarity, animated), colour);
}

bool overlaps(const extent& a, int64_t left, int64_t top, int64_t right, int64_t bottom) {
  return left < a.right && right > a.left && top < a.bottom && bottom > a.top;
}

}  // namespace

// The draw as the header describes it, worked out apart from the code (in
// Python's big integers): the same picks wherever the program runs.
TEST(LaidDraw, PicksAsDescribed) {
  const struct {
    uint32_t seed;
    int32_t main, sub, i, j;
    std::vector<int64_t> weights;
    size_t pick;
  } cases[] = {
      {1, 0, 0, 0, 0, {1, 1}, 1},
      {1, 0, 0, 7, 7, {1, 2, 3}, 0},
      {0, -1, 5, 3, 2, {10, 0, 2}, 0},
      {4294967295u, 2147483647, -2147483647 - 1, 99, 0, {1, 1, 1, 1, 1, 1, 1}, 2},
      {12345, 3, 4, 1, 5, {2147483647, 2147483647, 5}, 1},
      {1, 3, 0, 0, 1, {0, 0, 7, 1}, 2},
      {1, 3, 0, 0, 1, {0, 0}, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(laid_variant(c.seed, c.main, c.sub, c.i, c.j, c.weights), c.pick)
        << c.seed << " " << c.main << " " << c.sub << " " << c.i << " " << c.j;
  std::vector<size_t> picks;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) picks.push_back(laid_variant(1, 1, 0, i, j, {1, 2, 3}));
  EXPECT_EQ(picks, (std::vector<size_t>{0, 2, 1, 0, 1, 0, 1, 1, 2, 2, 0, 2, 2, 0, 1, 1}));
  EXPECT_EQ(laid_weight(-4), 0);
  EXPECT_EQ(laid_weight(7), 7);
}

// Each diamond of an n x n area lies once on the floor grid, drawn back to
// front; the area's box holds them and nothing else of the page, and the
// strip over it shows each variant once, in file order.
TEST(LaidLayout, AreasOnTheFloorGrid) {
  const dt1_model model = loaded_model(make_dt1(
      {floor_of(1, 0, 3, 1), with_wall_cells(view_block(1, 4, 0), -96, 0, 2, 200),
       floor_of(1, 0, 1, 30), floor_of(2, 7, 1, 60), floor_of(1, 0, 2, 90)}));
  for (int n : {1, 2, 5, 8}) {
    SCOPED_TRACE(n);
    const std::vector<view_page> pages = laid_out(model, lay(n));
    ASSERT_EQ(pages.size(), 1u);
    const found_area f = area_of(pages, 1, 0);
    ASSERT_NE(f.area, nullptr);
    EXPECT_FALSE(f.area->animated);
    ASSERT_EQ(f.area->places.size(), size_t(n * n));
    EXPECT_EQ(diamonds(f, n).size(), size_t(n * n));
    int64_t last_y = INT64_MIN;
    for (size_t k : f.area->places) {
      const placed_block& b = pages[0].blocks[k];
      EXPECT_GE(b.y, last_y);  // rows of the grid, back to front
      last_y = b.y;
      EXPECT_TRUE(b.x >= f.area->box.left && b.x + 160 <= f.area->box.right &&
                  b.top >= f.area->box.top && b.bottom <= f.area->box.bottom);
    }
    std::vector<size_t> strip;
    for (size_t k : f.area->strip) strip.push_back(pages[0].blocks[k].block);
    EXPECT_EQ(strip, (std::vector<size_t>{0, 2, 4}));

    std::set<size_t> own(f.area->places.begin(), f.area->places.end());
    for (size_t k = 0; k < pages[0].blocks.size(); ++k) {
      const placed_block& b = pages[0].blocks[k];
      if (!own.count(k)) {
        EXPECT_FALSE(overlaps(f.area->box, b.x, b.top, b.x + 160, b.bottom)) << b.block;
      }
    }
    for (const placed_text& t : pages[0].texts)
      EXPECT_FALSE(overlaps(f.area->box, t.x - 1, t.y - 1, t.x + 8 * int64_t(t.text.size()) + 1,
                            t.y + 9))
          << t.text;
    for (const placed_outline& o : pages[0].outlines)
      EXPECT_FALSE(overlaps(f.area->box, o.x, o.y, o.x + 160, o.y + 80));
  }
}

// Over 10000 diamonds the variants come as often as their weights say: a
// chi-square test at the default seed, with three degrees of freedom, under
// its 0.1% point. A rarity of 0 or below is never drawn.
TEST(LaidLayout, CountsFollowTheWeights) {
  const std::vector<int32_t> rarities = {1, 0, 2, 3, -4, 6};
  std::vector<fixture_block> set;
  for (size_t k = 0; k < rarities.size(); ++k) set.push_back(floor_of(3, 1, rarities[k], int(k)));
  const dt1_model model = loaded_model(make_dt1(set));
  const std::vector<view_page> pages = laid_out(model, lay(100));
  const found_area f = area_of(pages, 3, 1);
  ASSERT_NE(f.area, nullptr);
  std::map<size_t, int> counts;
  for (size_t k : f.area->places) ++counts[f.page->blocks[k].block];
  EXPECT_EQ(counts.count(1), 0u);
  EXPECT_EQ(counts.count(4), 0u);
  double chi2 = 0;
  for (size_t b : {0, 2, 3, 5}) {
    const double expected = 10000.0 * rarities[b] / 12;
    chi2 += (counts[b] - expected) * (counts[b] - expected) / expected;
  }
  EXPECT_LT(chi2, 16.27) << chi2 << ": " << counts[0] << " " << counts[2] << " " << counts[3] << " " << counts[5];
}

// A group whose weights add up to 0 shows its first block in file order
// everywhere, and says so.
TEST(LaidLayout, WeightsOfNoneShowTheFirstBlock) {
  for (const std::vector<int32_t>& rarities :
       {std::vector<int32_t>{0, 0}, std::vector<int32_t>{-1, 0, -3}}) {
    std::vector<fixture_block> set = {floor_of(9, 9, 5, 1)};
    for (size_t k = 0; k < rarities.size(); ++k) set.push_back(floor_of(2, 0, rarities[k], 30 + int(k)));
    const dt1_model model = loaded_model(make_dt1(set));
    const std::vector<view_page> pages = laid_out(model, lay(4));
    const found_area f = area_of(pages, 2, 0);
    ASSERT_NE(f.area, nullptr);
    for (size_t k : f.area->places) EXPECT_EQ(f.page->blocks[k].block, 1u);
    bool said = false;
    for (const placed_text& t : f.page->texts)
      said = said || t.text.find("rarities add up to 0: its first block everywhere") != std::string::npos;
    EXPECT_TRUE(said);
  }
}

// An animated group's strip is its frames by frame number, ties in file
// order, and its area shows the first of them everywhere, whatever the seed.
TEST(LaidLayout, AnimatedGroupsInFrameOrder) {
  const dt1_model model = loaded_model(make_dt1({floor_of(5, 0, 2, 1, true), floor_of(5, 0, 0, 30, true),
                                                 floor_of(5, 0, 1, 60, true), floor_of(5, 0, 0, 90, true)}));
  for (uint32_t seed : {1u, 2u}) {
    const std::vector<view_page> pages = laid_out(model, lay(3, seed));
    const found_area f = area_of(pages, 5, 0);
    ASSERT_NE(f.area, nullptr);
    EXPECT_TRUE(f.area->animated);
    std::vector<size_t> frames;
    for (size_t k : f.area->strip) frames.push_back(f.page->blocks[k].block);
    EXPECT_EQ(frames, (std::vector<size_t>{1, 3, 2, 0}));
    for (size_t k : f.area->places) EXPECT_EQ(f.page->blocks[k].block, 1u);
  }
}

// A diamond depends on the seed, its group and its place only: a larger
// area keeps the smaller one as its top corner, another group's weights
// change nothing, and another seed changes the picks.
TEST(LaidLayout, EachDiamondItsOwnDraw) {
  auto set = [](int32_t other_rarity) {
    return make_dt1({floor_of(1, 0, 1, 1), floor_of(1, 0, 1, 30), floor_of(1, 0, 1, 60),
                     floor_of(4, 0, other_rarity, 90), floor_of(4, 0, 1, 120)});
  };
  const dt1_model model = loaded_model(set(1)), edited = loaded_model(set(7));
  const auto small = diamonds(area_of(laid_out(model, lay(4)), 1, 0), 4);
  const auto large = diamonds(area_of(laid_out(model, lay(8)), 1, 0), 8);
  const auto other = diamonds(area_of(laid_out(edited, lay(8)), 1, 0), 8);
  const auto reseeded = diamonds(area_of(laid_out(model, lay(8, 2)), 1, 0), 8);
  for (const auto& [place, block] : small) EXPECT_EQ(large.at(place), block);
  EXPECT_EQ(other, large);
  EXPECT_NE(reseeded, large);
}

// A wall, its lower wall and its floor's outline share its origin, the
// outline's box ending on the wall's foot; a roof is roof_y above the
// outline of the floor it covers. A lower wall alone stands on one too.
TEST(LaidLayout, WallsOnTheirFloorRoofsAtRoofY) {
  fixture_block roof = with_floor_diamonds(view_block(15, 2, 0), 1);
  roof.header.direction = 5;
  roof.header.roof_y = 40;
  fixture_block sunk = roof;
  sunk.header.sub_index = 1;
  sunk.header.roof_y = -24;
  const dt1_model model = loaded_model(make_dt1(
      {with_wall_cells(view_block(1, 4, 0), -96, 0, 3, 200), with_wall_cells(view_block(16, 4, 0), 0, 64, 3, 201),
       roof, sunk, with_wall_cells(view_block(16, 9, 9), 0, 32, 2, 202)}));
  const view_page page = laid_out(model).at(0);
  auto at = [&](size_t block) {
    for (const placed_block& b : page.blocks)
      if (b.block == block) return b;
    ADD_FAILURE() << "no block " << block;
    return placed_block{};
  };
  auto outline_at = [&](int64_t x, int64_t y) {
    for (const placed_outline& o : page.outlines)
      if (o.x == x && o.y == y && !o.one_cell) return true;
    return false;
  };
  EXPECT_EQ(page.outlines.size(), 1u + 4u);  // the legend's and four floors
  const placed_block upper = at(0), lower = at(1), lone = at(4);
  EXPECT_EQ(upper.x, lower.x);
  EXPECT_EQ(upper.y, lower.y);
  EXPECT_TRUE(outline_at(upper.x, upper.y - 80));
  EXPECT_TRUE(outline_at(lone.x, lone.y - 80));
  const placed_block raised = at(2), lowered = at(3);
  EXPECT_TRUE(outline_at(raised.x, raised.y + 40));
  EXPECT_TRUE(outline_at(lowered.x, lowered.y - 24));
  EXPECT_EQ(raised.top, raised.y);
  std::set<std::string> texts;
  for (const placed_text& t : page.texts) texts.insert(t.text);
  EXPECT_TRUE(texts.count("roof_y 40") && texts.count("roof_y -24"));
}

// Pages as the view's: split past the limit, each area whole on one page.
TEST(LaidLayout, PagesPastTheLimit) {
  std::vector<fixture_block> set;
  for (int g = 0; g < 6; ++g) set.push_back(floor_of(g, 0, 1, 1 + g));
  const dt1_model model = loaded_model(make_dt1(set));
  const std::vector<view_page> pages = laid_out(model, lay(8), 2048);
  EXPECT_GE(pages.size(), 3u);
  size_t areas = 0;
  for (const view_page& p : pages) {
    EXPECT_LE(p.width, 2048);
    EXPECT_LE(p.height, 2048);
    for (const placed_area& a : p.areas) {
      EXPECT_LE(a.box.bottom, p.height);
      ++areas;
    }
  }
  EXPECT_EQ(areas, 6u);
}

// A run lays at most 65536 diamonds: 1024 floor groups at 8 a side.
TEST(LaidLayout, TooManyDiamonds) {
  std::vector<fixture_block> set;
  for (int g = 0; g < 1025; ++g) set.push_back(view_block(0, g, 0));
  const dt1_model model = loaded_model(make_dt1(set));
  try {
    laid_out(model, lay(8));
    ADD_FAILURE() << "laid";
  } catch (const fatal_error& e) {
    EXPECT_STREQ(e.what(),
                 "error : 1025 floor groups laid 8 x 8 are 65600 diamonds, more than 65536; lay "
                 "fewer a side\n");
  }
  EXPECT_NO_THROW(laid_out(model, lay(7)));
}
