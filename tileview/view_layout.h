// What the view shows and where: blocks sorted into groups, groups into
// rows, rows into pages no larger than a picture may be.
//
// A group is every block of one main index, orientation and sub index, in
// file order. Lower walls join the group of the upper wall they complete
// and stand at its origin; the two halves of a north corner (3 and 4) share
// an origin too. Each origin with its blocks is a slot: the picture, then a
// caption per block and, with the flags shown apart, a diamond per block.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "dt1_loader.h"

constexpr int64_t max_view_side = 16384;
constexpr int view_margin = 8;
// Eight floors a row, each a cell of its own: a page a screen shows whole.
constexpr int view_content_width = 8 * 160 + 7 * 16;
constexpr int view_slot_width = 160;
constexpr int slot_gap = 8;
constexpr int cell_gap = 16;
constexpr int row_gap = 12;
constexpr int glyph_height = 8;  // the 8 x 8 font of formats/glyphs.h
constexpr int line_height = 11;
// The floor's diamonds: the box of grid cell (x, y) is at
// 64 + 16 (x - y), 8 (x + y) from the origin; 32 x 16 each.
constexpr int floor_area_width = 160;
constexpr int floor_area_height = 80;
constexpr int flag_cell_width = 32;

// Half-open boxes, relative to an origin.
struct extent {
  int64_t left = 0, top = 0, right = 0, bottom = 0;
};

struct view_slot {
  std::vector<size_t> blocks;  // into tile_set::blocks, in set order
  extent box;                  // the union of the blocks' extents
};

struct view_group {
  int category = 0;  // floors, walls, the other orientations
  int32_t orientation = 0;
  int32_t main_index = 0;
  int32_t sub_index = 0;
  std::vector<int32_t> orientations;  // of its blocks, ascending
  std::vector<view_slot> slots;
};

bool is_floor(const block_header& h);
// Orientation 16, 17, 18, 19: the upper wall it completes, else 0.
int32_t upper_partner(int32_t orientation);
// Where a block draws, with room for its slot and, for a floor, its diamonds.
extent block_extent(const loaded_block& block);

// The groups in reading order, every block in exactly one slot.
std::vector<view_group> group_blocks(const tile_set& set);

std::string group_caption(const view_group& g);
// Frame numbers count a group's animated floors in file order.
std::vector<std::string> block_caption(const tile_set& set, const view_group& g,
                                       size_t block, int frame);

struct placed_block {
  size_t block;
  size_t group;          // in the order group_blocks gives
  int64_t x, y;          // the origin
  int64_t top, bottom;   // the rows it may draw
};
struct placed_text {
  int64_t x, y;
  std::string text;
};
// One flag diamond, its box at x, y.
struct placed_cell {
  int64_t x, y;
  uint8_t flags;
};
// A block's 25 flag diamonds, placed as on a floor whose origin is x, y;
// kept whole so that a page costs little more per block than the block.
struct placed_grid {
  size_t block;
  int64_t x, y;
};
// A floor's 25 sub-tile cells as outlines under the blocks, its 160 x 80 box
// at x, y: the floor a wall stands on or a roof covers. The legend's is one
// cell, its 32 x 16 box at x, y.
struct placed_outline {
  int64_t x, y;
  bool one_cell = false;
};
// A floor group laid as an area: its box, which only its diamonds reach;
// its blocks, each once, in the strip over it (indices into the page's
// blocks), and the diamonds drawn, back to front.
struct placed_area {
  int32_t main_index = 0, sub_index = 0;
  bool animated = false;  // the strip's blocks are its frames, in order
  extent box;
  std::vector<size_t> strip;
  std::vector<size_t> places;
};

struct view_page {
  int64_t width = 0, height = 0;
  std::vector<placed_block> blocks;
  std::vector<placed_text> texts;
  std::vector<placed_cell> cells;  // the legend's
  std::vector<placed_grid> grids;
  std::vector<placed_outline> outlines;
  std::vector<placed_area> areas;
};

// A grid's diamonds, byte k of the block's flags in diamond k.
std::array<placed_cell, 25> cells_of_grid(const tile_set& set, const placed_grid& grid);

struct view_options {
  bool flags = false;
  std::string title;          // the first line of every page
  int64_t max_side = max_view_side;
  // The laid picture's legend, under the title, when not empty.
  std::string laid_legend;
};

// Throws fatal_error when one slot is larger than a page may be.
std::vector<view_page> lay_out_view(const tile_set& set,
                                    const std::vector<view_group>& groups,
                                    const view_options& options);

// Both pictures are made of cells: a line of one group's pictures with its
// caption, laid out from (0, 0) and placed whole, in rows, on pages.
struct view_cell {
  view_page items;  // width and height are the cell's
  size_t first_block = 0;
  int64_t origin_y = 0;  // where its walls stand: a row's cells share it
  int category = 0;
  std::vector<std::string> caption;  // the group's, on the first line of its slots
};

// A group's slots as cells, wrapped at a page's content width. Laid, each
// wall stands on its floor's outline and each roof is raised by its roof_y
// over the floor it covers.
void add_slot_cells(const tile_set& set, const std::vector<view_group>& groups, size_t group,
                    bool flags, bool laid, std::vector<view_cell>& cells);

// The cells into rows and pages, each page with the title and legend; throws
// fatal_error when a cell is larger than a page may be.
std::vector<view_page> pack_cells(std::vector<view_cell>& cells, const view_options& options);

int64_t text_width(const std::string& s);
// A caption's parts, separated by two spaces, on as few lines as keep it
// within `width` (or within its widest part).
std::vector<std::string> wrapped(const std::string& caption, int64_t width);
int64_t widest(const std::vector<std::string>& lines);

constexpr int32_t roof_orientation = 15;
// The outline's box, from the origin of the block that stands on it or
// covers it: a wall's foot is the bottom of its floor's box.
extent outline_box(const block_header& h);
// Where a block is drawn in the laid picture, from its slot's origin: a roof
// roof_y higher.
int64_t laid_raise(const block_header& h);

// The names of the flag bits, for the legend.
constexpr int flag_bits = 8;
extern const char* const flag_bit_names[flag_bits];
