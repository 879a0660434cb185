// The laid picture: each floor group laid as an area of n x n diamonds on
// the game's floor grid, each diamond a variant drawn by rarity; each wall
// standing on the outline of its floor; each roof raised by its roof_y over
// the floor it covers.
//
// The draw is seeded and in integers only, so that a seed gives the same
// picture on every platform: diamond (i, j) of the area of floor group
// (main, sub) takes a stream of splitmix64 whose state starts at
//   h = mix(seed + g), h = mix(h ^ u32(main)), h = mix(h + u32(sub)),
//   h = mix(h ^ (i << 32 | j))
// (g the golden ratio's 64 bits, mix splitmix64's finaliser), and draws r
// below the sum S of the group's weights from it, refusing the values under
// 2^64 mod S so that each r is as likely; the diamond shows the first
// variant, in file order, whose running sum of weights passes r. Each
// diamond thus depends on the seed, its group and its place only: a larger
// area keeps a smaller one as its top corner, and an edit of one group
// leaves the others as they were.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dt1_loader.h"
#include "view_layout.h"

constexpr int default_laid_size = 8;
// An area of 100 x 100 diamonds is 16000 x 8000 pixels: it fits a page.
constexpr int max_laid_size = 100;
constexpr uint32_t default_laid_seed = 1;
// What a run may lay in all: 1024 floor groups at 8 a side, 6 at 100.
constexpr int64_t max_laid_diamonds = 65536;
// The strip over an area shows at most this many of its blocks.
constexpr size_t max_strip_blocks = 256;

struct laid_options {
  int size = default_laid_size;
  uint32_t seed = default_laid_seed;
};

// A rarity's weight in the draw: a negative one counts as 0.
int64_t laid_weight(int32_t rarity);

// The index into `weights` of the variant diamond (i, j) of the group's
// area shows; 0 when the weights add up to 0.
size_t laid_variant(uint32_t seed, int32_t main_index, int32_t sub_index, int32_t i, int32_t j,
                    const std::vector<int64_t>& weights);

// A floor group's blocks as its strip shows them: in file order, or for an
// animated group (a block's `animated` not 0) its frames by frame number
// (frame_rarity), ties in file order.
struct floor_variants {
  std::vector<size_t> blocks;
  bool animated = false;
};
floor_variants variants_of(const tile_set& set, const view_group& group);

// The legend's line: the size and the seed.
std::string laid_legend(const laid_options& laid);

// The laid picture's pages; throws fatal_error when it would lay more than
// max_laid_diamonds or a cell is larger than a page.
std::vector<view_page> lay_out_laid(const tile_set& set, const std::vector<view_group>& groups,
                                    const laid_options& laid, view_options options);
