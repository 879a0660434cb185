/*
 * Lays out the laid picture: each floor group, one whose orientation is 0, becomes a cell with a
 * caption, a wrapped strip of its variants and an n x n area of diamonds, while every other group
 * goes through add_slot_cells, and pack_cells turns all the cells into pages. laid_variant picks
 * each diamond's variant from a stream seeded by stream_of with the seed, the group's indices and
 * the diamond's place, then walks the weights. No state is shared between draws, so one diamond's
 * pick never depends on another's. lay_out_laid checks the total diamond count before it builds
 * any cell.
 */
#include "laid_layout.h"

#include <algorithm>

#include "fatal.h"
#include "floor_grid.h"

namespace {

constexpr uint64_t golden = 0x9E3779B97F4A7C15u;

constexpr uint64_t mix(uint64_t z) {
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
  return z ^ (z >> 31);
}

struct diamond_stream {
  uint64_t state;
  uint64_t next() { return mix(state += golden); }
  // Uniform below n (n >= 1); a draw is refused with a chance below
  // n / 2^64, and a sum of weights stays far below 2^64.
  uint64_t below(uint64_t n) {
    // least is 2^64 mod n, computed by unsigned wraparound; refusing every x below it leaves 2^64
    // - least values, a multiple of n, so x % n is exactly uniform. For n = 3, least is 1 and only
    // x = 0 is refused; for n = 1, least is 0 and nothing is.
    const uint64_t least = (0 - n) % n;
    for (;;) {
      const uint64_t x = next();
      if (x >= least) return x % n;
    }
  }
};

diamond_stream stream_of(uint32_t seed, int32_t main_index, int32_t sub_index, int32_t i,
                         int32_t j) {
  // The fields are folded in one mix at a time, and the indices are cast to uint32_t so that a
  // negative index hashes by its 32-bit pattern.
  uint64_t h = mix(uint64_t(seed) + golden);
  h = mix(h ^ uint32_t(main_index));
  h = mix(h + uint32_t(sub_index));
  // i fills the high 32 bits and j the low 32, so (1, 0) and (0, 1) give different words.
  h = mix(h ^ (uint64_t(uint32_t(i)) << 32 | uint32_t(j)));
  return {h};
}

// One text a line under a strip's picture.
std::vector<std::string> strip_caption(const block_header& h, size_t block, bool animated,
                                       int64_t total) {
  std::vector<std::string> lines = {"block " + std::to_string(block)};
  // For an animated group frame_rarity is the frame number; otherwise it is the weight, and a
  // negative one prints as, e.g., "rarity -4 of 12" followed by "counts as 0".
  if (animated) {
    lines.push_back("frame " + std::to_string(h.frame_rarity));
  } else {
    lines.push_back("rarity " + std::to_string(h.frame_rarity) + " of " + std::to_string(total));
    if (h.frame_rarity < 0) lines.push_back("counts as 0");
  }
  return lines;
}

// Returns the smallest box that holds both extents.
extent united(extent a, const extent& b) {
  a.left = std::min(a.left, b.left);
  a.top = std::min(a.top, b.top);
  a.right = std::max(a.right, b.right);
  a.bottom = std::max(a.bottom, b.bottom);
  return a;
}

// A floor group's cell: its caption, a strip of its blocks, each once with
// its weight or frame number, and the area laid under it.
view_cell area_cell(const tile_set& set, const view_group& g, size_t group,
                    const laid_options& laid) {
  const floor_variants v = variants_of(set, g);
  std::vector<int64_t> weights;
  int64_t total = 0;
  for (size_t b : v.blocks) {
    // weights runs parallel to v.blocks, because laid_variant returns an index into it.
    weights.push_back(laid_weight(set.blocks[b].header.frame_rarity));
    total += weights.back();
  }
  const int64_t n = laid.size;
  // spread is how far the grid reaches left and right of diamond (0, 0); n = 1 gives 0, and the
  // area is just the variants' united box. The top stays put and only the bottom grows.
  const int64_t spread = floor_tile_width / 2 * (n - 1);

  // Every variant may lie at every place: the area's box holds them all.
  extent any = block_extent(set.blocks[v.blocks.front()]);
  for (size_t b : v.blocks) any = united(any, block_extent(set.blocks[b]));
  const extent area{any.left - spread, any.top, any.right + spread,
                    any.bottom + floor_tile_height * (n - 1)};
  const int64_t area_width = area.right - area.left;

  view_cell c;
  c.first_block = v.blocks.front();
  c.category = g.category;
  view_page& out = c.items;
  // The caption and the strip wrap at the wider of the area and the page's content width.
  const int64_t width = std::max<int64_t>(area_width, view_content_width);
  std::string caption = group_caption(g);
  if (v.animated) caption += "  animated: its frames in order, played left to right";
  else if (total == 0) caption += "  rarities add up to 0: its first block everywhere";
  const size_t shown = std::min(v.blocks.size(), max_strip_blocks);
  if (shown < v.blocks.size())
    caption += "  " + std::to_string(v.blocks.size() - shown) + " more not shown";
  c.caption = wrapped(caption, width);
  int64_t y = line_height * int64_t(c.caption.size()) + 2;

  placed_area a;
  a.main_index = g.main_index;
  a.sub_index = g.sub_index;
  a.animated = v.animated;
  // The strip, wrapped as a group's slots are.
  size_t from = 0;
  while (from < shown) {
    std::vector<std::vector<std::string>> captions;
    std::vector<int64_t> widths;
    // Starting at -slot_gap makes the first slot of a row add no gap.
    int64_t row_width = -slot_gap, above = 0, below = 0;
    size_t to = from;
    while (to < shown) {
      const size_t b = v.blocks[to];
      const extent e = block_extent(set.blocks[b]);
      std::vector<std::string> lines =
          strip_caption(set.blocks[b].header, b, v.animated, total);
      const int64_t w = std::max(e.right - e.left, widest(lines));
      // A slot that would overflow starts a new row, unless it is the row's first; an overwide
      // block thus gets a row of its own, and the loop always advances.
      if (to > from && row_width + slot_gap + w > width) break;
      row_width += slot_gap + w;
      above = std::max(above, -e.top);
      below = std::max(below, e.bottom);
      captions.push_back(std::move(lines));
      widths.push_back(w);
      ++to;
    }
    // All of the row's origins share one baseline, set below the tallest reach above an origin.
    const int64_t origin_y = y + above;
    int64_t x = 0, bottom = origin_y + below;
    for (size_t k = from; k < to; ++k) {
      const size_t b = v.blocks[k];
      const extent e = block_extent(set.blocks[b]);
      a.strip.push_back(out.blocks.size());
      // Offsetting by -e.left puts the block's left edge at the slot's x.
      out.blocks.push_back({b, group, x - e.left, origin_y, origin_y + e.top, origin_y + e.bottom});
      // Captions start 4 pixels under the row's lowest block bottom, so they clear every block in
      // the row.
      int64_t ty = origin_y + below + 4;
      for (const std::string& line : captions[k - from]) {
        out.texts.push_back({x, ty, line});
        ty += line_height;
      }
      bottom = std::max(bottom, ty);
      x += widths[k - from] + slot_gap;
    }
    out.width = std::max(out.width, x - slot_gap);
    y = bottom + 4;
    from = to;
  }

  // The area, back to front: diamond (i, j) lies at floor_area_place(i, j)
  // from the origin of diamond (0, 0).
  const int64_t top = y + 4;
  const int64_t ox = -area.left, oy = top - area.top;
  // Diamonds are drawn by anti-diagonal s = i + j, and i's bounds keep j inside 0..n-1. For n = 2
  // the order is (0,0); (0,1), (1,0); (1,1).
  for (int32_t s = 0; s <= 2 * (n - 1); ++s)
    for (int32_t i = std::max<int32_t>(0, s - int32_t(n) + 1); i <= std::min<int32_t>(s, n - 1);
         ++i) {
      const int32_t j = s - i;
      // An animated area shows its first frame everywhere, whatever the seed.
      const size_t k = v.animated ? 0
                                  : laid_variant(laid.seed, g.main_index, g.sub_index, i, j, weights);
      const size_t b = v.blocks[k];
      const extent e = block_extent(set.blocks[b]);
      const floor_place p = floor_area_place(i, j);
      const int64_t x = ox + p.x, py = oy + p.y;
      a.places.push_back(out.blocks.size());
      out.blocks.push_back({b, group, x, py, py + e.top, py + e.bottom});
    }
  a.box = {0, top, area_width, top + area.bottom - area.top};
  out.areas.push_back(std::move(a));
  out.width = std::max({out.width, area_width, widest(c.caption)});
  // The area is the last thing in the cell, so its bottom is the cell's height.
  out.height = top + area.bottom - area.top;
  return c;
}

}  // namespace

// For example, -4 gives 0 and 7 gives 7.
int64_t laid_weight(int32_t rarity) { return std::max<int64_t>(rarity, 0); }

size_t laid_variant(uint32_t seed, int32_t main_index, int32_t sub_index, int32_t i, int32_t j,
                    const std::vector<int64_t>& weights) {
  uint64_t total = 0;
  for (int64_t w : weights) total += uint64_t(w);
  // With a total of 0 no draw is made, and the first variant is returned.
  if (total == 0) return 0;
  diamond_stream s = stream_of(seed, main_index, sub_index, i, j);
  uint64_t r = s.below(total);
  // Walks the running sum; with weights {1, 2, 3}, r = 0 gives 0, r = 1 or 2 gives 1, and r = 3 to
  // 5 gives 2. A weight of 0 is never picked.
  for (size_t k = 0; k < weights.size(); ++k) {
    if (r < uint64_t(weights[k])) return k;
    r -= uint64_t(weights[k]);
  }
  return 0;  // not reached: r is below the sum
}

floor_variants variants_of(const tile_set& set, const view_group& g) {
  floor_variants v;
  for (const view_slot& s : g.slots)
    for (size_t b : s.blocks) {
      v.blocks.push_back(b);
      v.animated = v.animated || set.blocks[b].header.animated != 0;
    }
  // The sort by block index gives file order; the stable sort that follows keeps it among equal
  // frame numbers, so rarities 2, 0, 1, 0 on blocks 0 to 3 give 1, 3, 2, 0.
  std::sort(v.blocks.begin(), v.blocks.end());
  if (v.animated)
    std::stable_sort(v.blocks.begin(), v.blocks.end(), [&](size_t a, size_t b) {
      return set.blocks[a].header.frame_rarity < set.blocks[b].header.frame_rarity;
    });
  return v;
}

std::string laid_legend(const laid_options& laid) {
  const std::string n = std::to_string(laid.size);
  return "floors laid " + n + " x " + n + " with seed " + std::to_string(laid.seed) +
         ": each diamond a variant drawn by rarity";
}

std::vector<view_page> lay_out_laid(const tile_set& set, const std::vector<view_group>& groups,
                                    const laid_options& laid, view_options options) {
  int64_t floor_groups = 0;
  for (const view_group& g : groups) floor_groups += g.orientation == 0;
  const int64_t per_area = int64_t(laid.size) * laid.size;
  // Checked before any cell is built: 1025 floor groups at 8 a side are 65600 diamonds, which
  // throws.
  if (floor_groups * per_area > max_laid_diamonds)
    throw fatal_error("error : " + std::to_string(floor_groups) + " floor groups laid " +
                      std::to_string(laid.size) + " x " + std::to_string(laid.size) + " are " +
                      std::to_string(floor_groups * per_area) + " diamonds, more than " +
                      std::to_string(max_laid_diamonds) + "; lay fewer a side\n");
  std::vector<view_cell> cells;
  for (size_t gi = 0; gi < groups.size(); ++gi) {
    if (groups[gi].orientation == 0) cells.push_back(area_cell(set, groups[gi], gi, laid));
    else add_slot_cells(set, groups, gi, false, true, cells);
  }
  // options was passed by value, so these changes stay local to this call.
  options.flags = false;
  options.laid_legend = laid_legend(laid);
  return pack_cells(cells, options);
}
