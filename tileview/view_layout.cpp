/*
 * Sorts a tile set's blocks into groups and lays the groups out as captioned cells packed into
 * rows and pages. group_blocks keys each block by orientation, main index and sub index, letting
 * lower walls join their upper partner's group, and deals each group's blocks into slots.
 * add_slot_cells plans every slot's box and width and wraps a group's slots into cells no wider
 * than view_content_width, and make_cell places the slots on one origin line with their captions
 * below. pack_cells lines cells up in rows and rows in pages, then adds each page's header.
 * Positions are built relative to a cell and moved onto the page by append_moved, which empties
 * what it moves.
 */
#include "view_layout.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <tuple>

#include "fatal.h"

// As public DT1 readers name them, and the page too.
const char* const flag_bit_names[flag_bits] = {
    "blocks walking", "blocks light and line of sight", "blocks jumping",
    "blocks the player but not hirelings", "unknown", "blocks light only",
    "unknown", "unknown",
};

namespace {

// Categories order the groups and end a row in pack_cells: orientation 0 is a floor, 1 to 9 and
// the lower walls are walls, and any other orientation, such as 10, is other.
constexpr int category_floor = 0;
constexpr int category_wall = 1;
constexpr int category_other = 2;

// group_blocks adds these only after every other block, so that their partner's group already
// exists.
bool is_lower_wall(int32_t o) { return o >= 16 && o <= 19; }

// The halves of a north corner share one group.
int32_t group_orientation(int32_t o) { return o == 4 ? 3 : o; }

int category_of(int32_t o) {
  if (o == 0) return category_floor;
  if ((o >= 1 && o <= 9) || is_lower_wall(o)) return category_wall;
  return category_other;
}

using group_key = std::tuple<int32_t, int32_t, int32_t>;

// groups keep the order of first appearance, index maps a key to its place in groups, and counts
// runs parallel to groups.
struct group_builder {
  std::vector<view_group> groups;
  std::map<group_key, size_t> index;
  // Per group, how many blocks of each orientation it holds so far.
  std::vector<std::map<int32_t, size_t>> counts;

  // emplace leaves an existing entry alone, so a repeated key returns the group made the first
  // time; a new group's category comes from the key's orientation.
  size_t find_or_add(group_key key) {
    auto [it, added] = index.emplace(key, groups.size());
    if (added) {
      view_group g;
      g.orientation = std::get<0>(key);
      g.main_index = std::get<1>(key);
      g.sub_index = std::get<2>(key);
      g.category = category_of(g.orientation);
      groups.push_back(g);
      counts.emplace_back();
    }
    return it->second;
  }

  // The k-th block of an orientation in a group goes to the group's slot k.
  void add(size_t g, size_t block, int32_t orientation) {
    // k starts at 0 the first time an orientation is seen. Orientations share slots: with blocks
    // 3, 4, 3 in a north corner group, the first 3 and the 4 go to slot 0 and the second 3 opens
    // slot 1.
    size_t& k = counts[g][orientation];
    view_group& group = groups[g];
    if (k == group.slots.size()) group.slots.emplace_back();
    group.slots[k++].blocks.push_back(block);
  }
};

// Boxes hold left and top and stop before right and bottom, as block_extent's +1 shows, so the
// union is the smallest box holding both.
extent united(extent a, const extent& b) {
  a.left = std::min(a.left, b.left);
  a.top = std::min(a.top, b.top);
  a.right = std::max(a.right, b.right);
  a.bottom = std::max(a.bottom, b.bottom);
  return a;
}

// The box of flag byte k's cell, from the floor's origin. The table shows
// byte k in column "rc" with r = 5 - k / 5 and c = k % 5 + 1 (rows
// reversed), and that column is grid x c - 1, grid y r - 1: where a floor's
// sub-tile of that grid cell lies.
int64_t grid_x_of(int k) { return k % 5; }
int64_t grid_y_of(int k) { return 4 - k / 5; }
// Worked: k 0 has grid x 0, grid y 4, so the cell lies at 0, 32; k 20 has grid 0, 0 and lies at
// 64, 0; k 24 has grid 4, 0 and lies at 128, 32.
int64_t cell_x(int k) { return 64 + 16 * (grid_x_of(k) - grid_y_of(k)); }
int64_t cell_y(int k) { return 8 * (grid_x_of(k) + grid_y_of(k)); }


// width is the largest of the box's width, any block's widest caption and, with flags on a
// non-floor block, floor_area_width.
struct slot_plan {
  const view_slot* slot;
  std::vector<std::vector<std::string>> captions;  // per block
  extent box;  // as slot->box, or laid, with the raises and the outline
  int64_t width;
};

// When laid, the box starts from the outline of the first block's floor and takes in each block
// shifted up by its raise. next_frame runs across all slots of the group, so animated floors are
// numbered 0, 1, 2 in slot order.
slot_plan plan_slot(const tile_set& set, const view_group& g, const view_slot& s,
                    int& next_frame, bool flags, bool laid) {
  slot_plan p{&s, {}, s.box, 0};
  if (laid) {
    const block_header& first = set.blocks[s.blocks.front()].header;
    p.box = outline_box(first);
    for (size_t b : s.blocks) {
      extent e = block_extent(set.blocks[b]);
      const int64_t raise = laid_raise(set.blocks[b].header);
      // Subtracting matches make_cell, which draws a roof with roof_y 40 forty pixels above its
      // origin.
      e.top -= raise;
      e.bottom -= raise;
      p.box = united(p.box, e);
    }
  }
  p.width = p.box.right - p.box.left;
  for (size_t b : s.blocks) {
    const block_header& h = set.blocks[b].header;
    int frame = -1;
    // A frame of -1 tells block_caption to leave out the frame line.
    if (is_floor(h) && h.animated != 0) frame = next_frame++;
    p.captions.push_back(block_caption(set, g, b, frame));
    if (laid && h.orientation == roof_orientation)
      p.captions.back().push_back("roof_y " + std::to_string(h.roof_y));
    p.width = std::max(p.width, widest(p.captions.back()));
    // A non-floor block's flag grid is drawn under its captions, so the slot must be as wide as
    // that grid.
    if (flags && !is_floor(h)) p.width = std::max<int64_t>(p.width, floor_area_width);
  }
  return p;
}

// Lays out slots from to to, not including to, with the group caption only when captioned. Every
// slot's origin sits on one line, origin_y, set low enough that the slot reaching highest above
// its origin starts just under the caption.
view_cell make_cell(const tile_set& set, const view_group& g, size_t group,
                    const std::vector<slot_plan>& plans, size_t from, size_t to,
                    bool captioned, bool flags, bool laid) {
  view_cell c;
  c.first_block = plans[from].slot->blocks.front();
  c.category = g.category;
  view_page& out = c.items;
  int64_t y = 0;
  if (captioned) {
    // Starting at minus one gap makes n slots sum to their widths plus n - 1 gaps, the width the
    // group caption wraps to.
    int64_t slots = -slot_gap;
    for (size_t i = from; i < to; ++i) slots += plans[i].width + slot_gap;
    c.caption = wrapped(group_caption(g), slots);
    out.width = widest(c.caption);
    y = line_height * int64_t(c.caption.size()) + 2;
  }
  int64_t above = 0, below = 0;
  for (size_t i = from; i < to; ++i) {
    above = std::max(above, -plans[i].box.top);
    below = std::max(below, plans[i].box.bottom);
  }
  const int64_t origin_y = y + above, picture_bottom = origin_y + below;
  c.origin_y = origin_y;
  int64_t x = 0;
  for (size_t i = from; i < to; ++i) {
    const view_slot& s = *plans[i].slot;
    // Puts the box's left edge at x: a box with left -32 at x 0 gives origin_x 32.
    const int64_t origin_x = x - plans[i].box.left;
    if (laid) {
      const extent o = outline_box(set.blocks[s.blocks.front()].header);
      out.outlines.push_back({origin_x + o.left, origin_y + o.top});
    }
    int64_t ty = picture_bottom + 4;
    for (size_t j = 0; j < s.blocks.size(); ++j) {
      const loaded_block& b = set.blocks[s.blocks[j]];
      const extent e = block_extent(b);
      // All blocks of a slot share its origin, roofs lifted by their raise as plan_slot allowed
      // for.
      const int64_t by = origin_y - (laid ? laid_raise(b.header) : 0);
      out.blocks.push_back({s.blocks[j], group, origin_x, by, by + e.top, by + e.bottom});
      // A floor's grid lies over the floor itself; a non-floor block's grid goes under its
      // captions instead.
      if (flags && is_floor(b.header)) out.grids.push_back({s.blocks[j], origin_x, origin_y});
      for (const std::string& line : plans[i].captions[j]) {
        out.texts.push_back({x, ty, line});
        ty += line_height;
      }
      if (flags && !is_floor(b.header)) {
        out.grids.push_back({s.blocks[j], x, ty + 2});
        ty += floor_area_height + 4;
      }
      ty += 4;
    }
    // The cell's height is where the lowest slot's captions and grids end.
    out.height = std::max(out.height, ty);
    x += plans[i].width + slot_gap;
  }
  out.width = std::max(out.width, x - slot_gap);
  return c;
}

// Moves what items holds onto the page, shifted by dx, dy.
void append_moved(view_page& page, view_page& items, int64_t dx, int64_t dy) {
  // areas refer to blocks by their place in items.blocks, so those indices grow by the blocks the
  // page held before.
  const size_t first = page.blocks.size();
  for (placed_block b : items.blocks) {
    b.x += dx;
    b.y += dy;
    b.top += dy;
    b.bottom += dy;
    page.blocks.push_back(b);
  }
  for (placed_text& t : items.texts) {
    t.x += dx;
    t.y += dy;
    page.texts.push_back(std::move(t));
  }
  for (placed_grid g : items.grids) {
    g.x += dx;
    g.y += dy;
    page.grids.push_back(g);
  }
  for (placed_cell c : items.cells) {
    c.x += dx;
    c.y += dy;
    page.cells.push_back(c);
  }
  for (placed_outline o : items.outlines) {
    o.x += dx;
    o.y += dy;
    page.outlines.push_back(o);
  }
  for (placed_area& a : items.areas) {
    a.box = {a.box.left + dx, a.box.top + dy, a.box.right + dx, a.box.bottom + dy};
    for (size_t& i : a.strip) i += first;
    for (size_t& i : a.places) i += first;
    page.areas.push_back(std::move(a));
  }
  items = view_page{};  // a cell is placed once; its memory goes now
}

// The title line and the legend, from the page's top.
view_page make_header(const view_options& o) {
  // Builds the title at the margins; with flags, one row per bit, 18 pixels apart, pairing a
  // tinted cell with its value and name; with a laid legend, its text and a sample outline. height
  // is where the page's content may begin.
  view_page h;
  h.texts.push_back({view_margin, view_margin, o.title});
  int64_t y = view_margin + line_height + 6;
  if (o.flags) {
    for (int bit = 0; bit < flag_bits; ++bit) {
      h.cells.push_back({view_margin, y, uint8_t(1u << bit)});
      // By its value, as the table's numbers add the bits up.
      const std::string text = std::to_string(1u << bit) + "  " + flag_bit_names[bit];
      h.texts.push_back({view_margin + flag_cell_width + 8, y + 4, text});
      h.width = std::max(h.width, view_margin + flag_cell_width + 8 + text_width(text));
      y += 18;
    }
    y += 6;
  }
  if (!o.laid_legend.empty()) {
    h.texts.push_back({view_margin, y, o.laid_legend});
    h.width = std::max(h.width, view_margin + text_width(o.laid_legend));
    y += line_height + 4;
    h.outlines.push_back({view_margin, y, true});
    const std::string text = "outlined: the floor a wall stands on, or a roof covers";
    h.texts.push_back({view_margin + flag_cell_width + 8, y + 4, text});
    h.width = std::max(h.width, view_margin + flag_cell_width + 8 + text_width(text));
    y += 24;
  }
  h.width = std::max(h.width, view_margin + text_width(o.title)) + view_margin;
  h.height = y;
  return h;
}

// snprintf cuts the message to the 200-byte buffer; the exception ends the layout.
[[noreturn]] void too_large(size_t block, int64_t w, int64_t h, const view_options& o) {
  char buf[200];
  std::snprintf(buf, sizeof buf,
                "block %zu would be %lld x %lld pixels in the %s, more than a page of %lld can hold\n",
                block, static_cast<long long>(w), static_cast<long long>(h),
                o.laid_legend.empty() ? "view" : "laid picture", static_cast<long long>(o.max_side));
  throw fatal_error(buf);
}

}  // namespace

int64_t text_width(const std::string& s) { return int64_t(s.size()) * 8; }

// Splits the caption at double spaces and joins the parts back onto a line while it stays within
// width; a part wider than width stands on a line of its own, unbroken. Width 200 turns "main 1
// orientation 3  sub 0" into "main 1  orientation 3" (168) and "sub 0", as adding "  sub 0" would
// make 224. An empty caption gives one empty line.
std::vector<std::string> wrapped(const std::string& caption, int64_t width) {
  std::vector<std::string> lines;
  size_t from = 0;
  while (from <= caption.size()) {
    size_t end = caption.find("  ", from);
    if (end == std::string::npos) end = caption.size();
    const std::string part = caption.substr(from, end - from);
    if (!lines.empty() && text_width(lines.back() + "  " + part) <= width)
      lines.back() += "  " + part;
    else
      lines.push_back(part);
    // Past the last part from becomes the size plus 2, which ends the loop.
    from = end + 2;
  }
  return lines;
}

int64_t widest(const std::vector<std::string>& lines) {
  int64_t w = 0;
  for (const std::string& s : lines) w = std::max(w, text_width(s));
  return w;
}

// A roof's floor outline reaches down from its origin; any other block's ends at the origin, above
// it.
extent outline_box(const block_header& h) {
  if (h.orientation == roof_orientation) return {0, 0, floor_area_width, floor_area_height};
  return {0, -floor_area_height, floor_area_width, 0};
}

int64_t laid_raise(const block_header& h) {
  return h.orientation == roof_orientation ? h.roof_y : 0;
}

bool is_floor(const block_header& h) { return h.orientation == 0; }

// Gives the upper orientation that a lower wall, 16 to 19, pairs with, and 0 for any other
// orientation.
int32_t upper_partner(int32_t o) {
  switch (o) {
    case 16: return 1;
    case 17: return 2;
    case 18: return 3;
    case 19: return 7;
    default: return 0;
  }
}

// Starts from the slot's width, and a floor's height for floors, so a block that draws nothing
// still has a box; then takes in every sub-tile's drawn points at the sub-tile's position.
extent block_extent(const loaded_block& b) {
  extent e{0, 0, view_slot_width, is_floor(b.header) ? floor_area_height : 0};
  for (const loaded_subtile& st : b.subtiles) {
    const point_box p = points_put(st);
    if (!p.any) continue;
    e = united(e, {st.header.x + p.left, st.header.y + p.top,
                   st.header.x + p.right + 1, st.header.y + p.bottom + 1});
  }
  return e;
}

// Places byte k of the block's flags at the grid's origin plus the cell offsets above.
std::array<placed_cell, 25> cells_of_grid(const tile_set& set, const placed_grid& g) {
  std::array<placed_cell, 25> cells;
  const block_header& h = set.blocks[g.block].header;
  for (int k = 0; k < 25; ++k)
    cells[size_t(k)] = {g.x + cell_x(k), g.y + cell_y(k), h.subtile_flags[size_t(k)]};
  return cells;
}

std::vector<view_group> group_blocks(const tile_set& set) {
  group_builder gb;
  for (size_t b = 0; b < set.blocks.size(); ++b) {
    const block_header& h = set.blocks[b].header;
    if (is_lower_wall(h.orientation)) continue;
    gb.add(gb.find_or_add({group_orientation(h.orientation), h.main_index, h.sub_index}), b,
           h.orientation);
  }
  for (size_t b = 0; b < set.blocks.size(); ++b) {
    const block_header& h = set.blocks[b].header;
    if (!is_lower_wall(h.orientation)) continue;
    // A lower wall whose upper partner has a group takes that group's key and so its orientation;
    // otherwise it forms a group keyed by its own orientation.
    const auto partner = gb.index.find({upper_partner(h.orientation), h.main_index, h.sub_index});
    group_key key{h.orientation, h.main_index, h.sub_index};
    if (partner != gb.index.end()) key = partner->first;
    gb.add(gb.find_or_add(key), b, h.orientation);
  }
  for (view_group& g : gb.groups) {
    for (view_slot& s : g.slots) {
      // Sorting puts a slot's blocks in index order, and the slot's box becomes the union of all
      // their extents.
      std::sort(s.blocks.begin(), s.blocks.end());
      s.box = block_extent(set.blocks[s.blocks.front()]);
      for (size_t b : s.blocks) {
        s.box = united(s.box, block_extent(set.blocks[b]));
        g.orientations.push_back(set.blocks[b].header.orientation);
      }
    }
    // orientations ends up sorted with each value once, as group_caption and block_caption read
    // it.
    std::sort(g.orientations.begin(), g.orientations.end());
    g.orientations.erase(std::unique(g.orientations.begin(), g.orientations.end()),
                         g.orientations.end());
  }
  std::stable_sort(gb.groups.begin(), gb.groups.end(),
                   [](const view_group& a, const view_group& b) {
                     return std::tie(a.category, a.orientation, a.main_index, a.sub_index) <
                            std::tie(b.category, b.orientation, b.main_index, b.sub_index);
                   });
  return gb.groups;
}

// Orientations 3 and 4 with main 2 and sub 1 give "main 2  orientation 3+4  sub 1"; the double
// spaces are where wrapped may break.
std::string group_caption(const view_group& g) {
  std::string orientations;
  for (int32_t o : g.orientations)
    orientations += (orientations.empty() ? "" : "+") + std::to_string(o);
  return "main " + std::to_string(g.main_index) + "  orientation " + orientations +
         "  sub " + std::to_string(g.sub_index);
}

std::vector<std::string> block_caption(const tile_set& set, const view_group& g,
                                       size_t block, int frame) {
  const block_header& h = set.blocks[block].header;
  std::vector<std::string> lines = {"block " + std::to_string(block),
                                    "rarity " + std::to_string(h.frame_rarity)};
  if (frame >= 0) lines.push_back("frame " + std::to_string(frame));
  // The orientation line appears only where the group mixes orientations, as after a lower wall
  // joins its partner.
  if (g.orientations.size() > 1) lines.push_back("orientation " + std::to_string(h.orientation));
  return lines;
}

void add_slot_cells(const tile_set& set, const std::vector<view_group>& groups, size_t gi,
                    bool flags, bool laid, std::vector<view_cell>& cells) {
  // A group wider than a page's content wraps its slots.
  const view_group& g = groups[gi];
  int next_frame = 0;
  std::vector<slot_plan> plans;
  for (const view_slot& s : g.slots) plans.push_back(plan_slot(set, g, s, next_frame, flags, laid));
  size_t from = 0;
  // Each cell takes slots while widths and gaps stay within view_content_width; the first slot is
  // taken even if wider, and only the first cell carries the group caption.
  while (from < plans.size()) {
    size_t to = from + 1;
    int64_t w = plans[from].width;
    while (to < plans.size() && w + slot_gap + plans[to].width <= view_content_width)
      w += slot_gap + plans[to++].width;
    cells.push_back(make_cell(set, g, gi, plans, from, to, from == 0, flags, laid));
    from = to;
  }
}

std::vector<view_page> lay_out_view(const tile_set& set,
                                    const std::vector<view_group>& groups,
                                    const view_options& o) {
  std::vector<view_cell> cells;
  for (size_t gi = 0; gi < groups.size(); ++gi) add_slot_cells(set, groups, gi, o.flags, false, cells);
  return pack_cells(cells, o);
}

std::vector<view_page> pack_cells(std::vector<view_cell>& cells, const view_options& o) {
  const view_page header = make_header(o);
  const int64_t room_w = o.max_side - 2 * view_margin;
  // room_h is the height under the header and above the bottom margin.
  const int64_t room_h = o.max_side - header.height - view_margin;
  for (const view_cell& c : cells)
    if (c.items.width > room_w || c.items.height > room_h)
      too_large(c.first_block, c.items.width, c.items.height, o);

  // Cells into rows, rows into pages.
  // The cells of a row share one origin line, so that its walls stand on
  // one floor.
  std::vector<view_page> pages(1);
  int64_t x = 0, y = header.height, row_height = 0;
  std::vector<view_cell*> row;
  auto close_row = [&] {
    if (row.empty()) return;
    int64_t origin = 0;
    // Each cell shifts down by how far its origin lies above the deepest one in the row.
    for (const view_cell* c : row) origin = std::max(origin, c->origin_y);
    std::vector<int64_t> shifts;
    for (const view_cell* c : row) {
      shifts.push_back(origin - c->origin_y);
      row_height = std::max(row_height, shifts.back() + c->items.height);
    }
    // Each cell fits a page alone, so a row of them with their tops aligned
    // always fits.
    if (row_height > room_h) {
      // Otherwise the row falls back to aligning the cells' tops.
      row_height = 0;
      for (size_t i = 0; i < row.size(); ++i) {
        shifts[i] = 0;
        row_height = std::max(row_height, row[i]->items.height);
      }
    }
    // A row that would pass the bottom margin starts a new page under its header.
    if (y + row_height > o.max_side - view_margin) {
      pages.emplace_back();
      y = header.height;
    }
    view_page& page = pages.back();
    int64_t cx = view_margin;
    // Captions stay at the row's top, over pictures that stand on its line.
    for (size_t i = 0; i < row.size(); ++i) {
      for (size_t l = 0; l < row[i]->caption.size(); ++l)
        page.texts.push_back({cx, y + line_height * int64_t(l), row[i]->caption[l]});
      const int64_t width = row[i]->items.width;
      append_moved(page, row[i]->items, cx, y + shifts[i]);
      cx += width + cell_gap;
      page.width = std::max(page.width, cx - cell_gap + view_margin);
    }
    page.height = y + row_height + view_margin;
    // Rows on a page are row_gap apart; x and row_height restart for the next row.
    y += row_height + row_gap;
    row.clear();
    x = 0;
    row_height = 0;
  };
  for (view_cell& c : cells) {
    // Floors, walls and the other orientations each start a row.
    if (!row.empty() && (x + c.items.width > view_content_width ||
                         c.category != row.back()->category))
      close_row();
    row.push_back(&c);
    x += c.items.width + cell_gap;
  }
  close_row();

  // Headers are added last, when the page count for "page p of n" is known; a numbered title
  // changes only the width, so rows placed under header.height still clear it. Width is capped at
  // max_side.
  for (size_t p = 0; p < pages.size(); ++p) {
    view_page& page = pages[p];
    view_options numbered = o;
    if (pages.size() > 1)
      numbered.title += ", page " + std::to_string(p + 1) + " of " + std::to_string(pages.size());
    view_page h = make_header(numbered);
    page.width = std::min(std::max(page.width, h.width), o.max_side);
    page.height = std::max(page.height, h.height + view_margin);
    append_moved(page, h, 0, 0);
  }
  return pages;
}
