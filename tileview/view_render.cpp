#include "view_render.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>
#include <unordered_map>
#include <vector>

#include "glyphs.h"
#include "image.h"
#include "pcx_io.h"
#include "subtile.h"

const std::array<uint8_t, 4> flag_colours[flag_bits] = {
    {230, 30, 30, 255},  {40, 90, 240, 255},  {250, 210, 0, 255},   {230, 60, 230, 255},
    {0, 210, 220, 255},  {255, 130, 0, 255},  {40, 190, 60, 255},   {150, 150, 150, 255},
};

const std::array<uint8_t, 4> outline_colour = {40, 150, 220, 255};

namespace {

constexpr int band_rows = 128;
// Tints let the floor show through; the lines show cells whose byte is 0.
constexpr int tint_alpha = 170;
constexpr std::array<uint8_t, 4> grid_line = {128, 128, 128, 255};
constexpr int grid_line_alpha = 200;
constexpr int stripe_width = 6;
constexpr std::array<uint8_t, 4> text_ink = {255, 255, 255, 255};
constexpr std::array<uint8_t, 4> text_edge = {0, 0, 0, 255};

// c over d, with c's alpha taken as a / 255. Each channel is a weighted
// mean of two bytes and the alpha at most a + (255 - a): all fit a byte.
void blend(uint8_t* d, const std::array<uint8_t, 4>& c, int a) {
  const int da = d[3];
  const int under = da * (255 - a) / 255;
  const int out = a + under;
  if (out == 0) return;
  for (int i = 0; i < 3; ++i) d[i] = uint8_t((c[size_t(i)] * a + d[i] * under) / out);
  d[3] = uint8_t(out);
}

struct band {
  int64_t top;
  int rows;
  int width;
  std::vector<uint8_t> rgba;
  uint8_t* at(int64_t x, int64_t y) { return &rgba[(size_t(y - top) * size_t(width) + size_t(x)) * 4]; }
  bool holds(int64_t x, int64_t y) const { return x >= 0 && x < width && y >= top && y < top + rows; }
};

// A cell's set bits as stripes along the diamond's edges, so that every bit
// of a byte shows, and its outline.
void tint_cell(band& b, const placed_cell& c) {
  if (c.y + diamond_height <= b.top || c.y >= b.top + b.rows) return;
  int bits[flag_bits];
  int n = 0;
  for (int bit = 0; bit < flag_bits; ++bit)
    if (c.flags >> bit & 1) bits[n++] = bit;
  for (int r = 0; r < diamond_height; ++r) {
    const diamond_row d = diamond_rows[size_t(r)];
    for (int j = 0; j < d.width; ++j) {
      const int64_t x = c.x + d.x_offset + j, y = c.y + r;
      if (!b.holds(x, y)) continue;
      uint8_t* p = b.at(x, y);
      if (n > 0) blend(p, flag_colours[bits[(d.x_offset + j + 2 * r) / stripe_width % n]], tint_alpha);
      if (j == 0 || j == d.width - 1) blend(p, grid_line, grid_line_alpha);
    }
  }
}

// Marks in the text layer: 0 none, 1 a caption's ink, 2 its edge, 3 an
// outline, which shows only where no block draws.
constexpr uint8_t mark_ink = 1, mark_edge = 2, mark_outline = 3;

// A floor's cells, their lines two pixels wide: a cell draws one pixel of
// each side it shares with another cell and two of the floor's border.
bool draw_outline(image8* ink, const band& b, const placed_outline& o,
                  std::array<bool, band_rows>& marked) {
  const int cells = o.one_cell ? 1 : 5;
  const int64_t height = o.one_cell ? diamond_height : floor_area_height;
  if (o.y + height <= b.top || o.y >= b.top + b.rows) return false;
  for (int gy = 0; gy < cells; ++gy)
    for (int gx = 0; gx < cells; ++gx) {
      const int64_t cx = o.x + (o.one_cell ? 0 : 64 + 16 * (gx - gy));
      const int64_t cy = o.y + 8 * (gx + gy);
      // The sides' widths: north-west, north-east, south-east, south-west.
      const int nw = gx == 0 ? 2 : 1, ne = gy == 0 ? 2 : 1;
      const int se = gx == cells - 1 ? 2 : 1, sw = gy == cells - 1 ? 2 : 1;
      for (int r = 0; r < diamond_height; ++r) {
        const int64_t y = cy + r;
        if (y < b.top || y >= b.top + b.rows) continue;
        marked[size_t(y - b.top)] = true;
        const diamond_row d = diamond_rows[size_t(r)];
        const int left = r < diamond_height / 2 ? nw : r > diamond_height / 2 ? sw : std::max(nw, sw);
        const int right = r < diamond_height / 2 ? ne : r > diamond_height / 2 ? se : std::max(ne, se);
        for (int j = 0; j < d.width; ++j) {
          if (j >= left && j < d.width - right) continue;
          const int64_t x = cx + d.x_offset + j;
          if (x >= 0 && x < b.width) ink->line[y - b.top][x] = mark_outline;
        }
      }
    }
  return true;
}

constexpr std::array<uint8_t, 256> reversed_bits = [] {
  std::array<uint8_t, 256> t{};
  for (int i = 0; i < 256; ++i)
    for (int k = 0; k < 8; ++k) t[size_t(i)] |= uint8_t((i >> k & 1) << (7 - k));
  return t;
}();

// A caption's glyph points as mark_ink and every other point beside one (of
// the eight around it) as mark_edge, as the text drawn nine times would put
// them: with the rows as bit masks, a point each bit, from x - 1, for rows
// y - 1 to y + 8. `masks` is scratch.
void draw_caption(image8* ink, const std::string& text, int x, int y,
                  std::vector<uint64_t>& masks, std::array<bool, band_rows>& marked) {
  constexpr int rows = glyph_size + 2;
  const size_t words = (text.size() * glyph_size + 2 + 63) / 64;
  masks.assign(size_t(rows) * words * 2, 0);
  uint64_t* const points = masks.data();
  uint64_t* const edges = masks.data() + size_t(rows) * words;
  for (size_t i = 0; i < text.size(); ++i) {
    const int c = static_cast<unsigned char>(text[i]);
    const uint8_t* glyph = glyphs[c >= first_glyph && c < first_glyph + glyph_count
                                      ? c - first_glyph
                                      : missing_glyph - first_glyph];
    const size_t at = 1 + glyph_size * i, w = at / 64, shift = at % 64;
    for (int r = 0; r < glyph_size; ++r) {
      const uint64_t bits = reversed_bits[glyph[r]];  // the leftmost point the lowest bit
      points[size_t(r + 1) * words + w] |= bits << shift;
      if (shift > 64 - glyph_size) points[size_t(r + 1) * words + w + 1] |= bits >> (64 - shift);
    }
  }
  for (int r = 0; r < rows; ++r) {
    uint64_t* edge = edges + size_t(r) * words;
    for (int d = -1; d <= 1; ++d)
      if (r + d >= 0 && r + d < rows)
        for (size_t w = 0; w < words; ++w) edge[w] |= points[size_t(r + d) * words + w];
    // Spread a point either side, across the words, and keep what is no point.
    uint64_t carry_right = 0;
    for (size_t w = 0; w < words; ++w) {
      const uint64_t v = edge[w], next = w + 1 < words ? edge[w + 1] : 0;
      edge[w] = (v | v << 1 | carry_right | v >> 1 | next << 63) & ~points[size_t(r) * words + w];
      carry_right = v >> 63;
    }
  }
  for (int r = 0; r < rows; ++r) {
    const int py = y - 1 + r;
    if (py < 0 || py >= ink->h) continue;
    uint8_t* line = ink->line[py];
    bool any = false;
    for (const uint64_t* layer : {edges, points})
      for (size_t w = 0; w < words; ++w)
        for (uint64_t bits = layer[size_t(r) * words + w]; bits != 0; bits &= bits - 1) {
          const int64_t px = int64_t(x) - 1 + int64_t(64 * w) + __builtin_ctzll(bits);
          if (px < 0 || px >= ink->w) continue;
          line[px] = layer == points ? mark_ink : mark_edge;
          any = true;
        }
    if (any) marked[size_t(py)] = true;
  }
}

// The outlines, then the captions as ink with an edge around it, over 0;
// false when none reaches the band. `marked` tells the rows any reaches.
bool draw_texts(image8* ink, const band& b, const std::vector<placed_text>& texts,
                const std::vector<placed_outline>& outlines, std::vector<uint64_t>& masks,
                std::array<bool, band_rows>& marked) {
  // Only the rows marked for the last band hold marks.
  for (size_t r = 0; r < marked.size(); ++r)
    if (marked[r]) std::memset(ink->line[r], 0, size_t(ink->w));
  marked.fill(false);
  bool any = false;
  for (const placed_outline& o : outlines) any = draw_outline(ink, b, o, marked) || any;
  for (const placed_text& t : texts) {
    if (t.y + glyph_height + 1 <= b.top || t.y - 1 >= b.top + b.rows) continue;
    // Texts lie on the page, at most 16384 a side, so both fit an int.
    draw_caption(ink, t.text, int(t.x), int(t.y - b.top), masks, marked);
    any = true;
  }
  return any;
}

bool tinted(const view_page& page) { return !page.cells.empty() || !page.grids.empty(); }

uint32_t packed(const uint8_t* c) {
  return uint32_t(c[0]) | uint32_t(c[1]) << 8 | uint32_t(c[2]) << 16 | uint32_t(c[3]) << 24;
}

uint8_t entry_of(const page_palette& palette, const uint8_t* rgba) {
  const auto it = palette.of_colour.find(packed(rgba));
  // page_palette_of lists every tint a cell can give a pixel, and no two
  // cells share a pixel: a colour outside the list is a fault here, never
  // written as a wrong one.
  if (it == palette.of_colour.end()) throw std::logic_error("a tint outside the page's palette");
  return it->second;
}

// An RGBA band is made only where one is written or tinted: a page
// without flags goes from palette indices straight to entries.
bool render(const tile_set& set, const view_page& page, const view_colours& colours,
            const page_palette* indexed, const row_sink& row) {
  const bitmap_ptr pixels = make_sheet(page.width, band_rows);
  const bitmap_ptr ink = make_sheet(page.width, band_rows);  // cleared
  if (!pixels || !ink) throw std::bad_alloc();
  const bool tints = tinted(page);
  const bool rgba = !indexed || tints;
  // lay_out_view keeps a page within 16384 a side: an int, and a band of
  // at most 16384 x 128 x 4 bytes, 8 MiB.
  band b{0, 0, int(page.width),
         std::vector<uint8_t>(rgba ? size_t(page.width) * band_rows * 4 : 0)};
  std::vector<uint8_t> entries(indexed ? size_t(page.width) : 0);
  const std::array<uint8_t, 4> text_entries = {0, indexed ? indexed->ink : uint8_t(0),
                                               indexed ? indexed->edge : uint8_t(0),
                                               indexed ? indexed->outline : uint8_t(0)};
  const std::array<uint8_t, 4>* const text_colours[4] = {nullptr, &text_ink, &text_edge,
                                                         &outline_colour};
  std::vector<uint64_t> masks;
  std::array<bool, band_rows> marked_rows{};
  for (b.top = 0; b.top < page.height; b.top += band_rows) {
    b.rows = int(std::min<int64_t>(band_rows, page.height - b.top));
    clear_image(pixels.get());
    for (const placed_block& p : page.blocks)
      if (p.bottom > b.top && p.top < b.top + b.rows)
        draw_block(pixels.get(), p.x, p.y - b.top, set.blocks[p.block].subtiles);
    if (rgba) {
      for (int r = 0; r < b.rows; ++r) {
        const uint8_t* in = pixels->line[r];
        uint8_t* out = b.at(0, b.top + r);
        for (int x = 0; x < b.width; ++x) std::memcpy(out + 4 * x, colours[in[x]].data(), 4);
      }
      for (const placed_cell& c : page.cells) tint_cell(b, c);
      for (const placed_grid& g : page.grids)
        if (g.y + floor_area_height > b.top && g.y < b.top + b.rows)
          for (const placed_cell& c : cells_of_grid(set, g)) tint_cell(b, c);
    }
    const bool any_text = draw_texts(ink.get(), b, page.texts, page.outlines, masks, marked_rows);
    for (int r = 0; r < b.rows; ++r) {
      const uint8_t* text = ink->line[r];
      const uint8_t* drawn = pixels->line[r];
      // A mark shows, but an outline only where no block draws.
      const auto marked = [&](int x) {
        return text[x] != 0 && (text[x] != mark_outline || drawn[x] == 0);
      };
      if (!indexed) {
        uint8_t* out = b.at(0, b.top + r);
        if (any_text)
          for (int x = 0; x < b.width; ++x)
            if (marked(x)) std::memcpy(out + 4 * x, text_colours[text[x]]->data(), 4);
        if (!row(out)) return false;
        continue;
      }
      if (tints) {
        const uint8_t* in = b.at(0, b.top + r);
        for (int x = 0; x < b.width; ++x)
          entries[size_t(x)] = marked(x) ? text_entries[text[x]] : entry_of(*indexed, in + 4 * x);
      } else if (!marked_rows[size_t(r)]) {
        const uint8_t* of_index = indexed->of_index.data();
        uint8_t* out = entries.data();
        int x = 0;
        for (; x + 4 <= b.width; x += 4) {
          out[x] = of_index[drawn[x]];
          out[x + 1] = of_index[drawn[x + 1]];
          out[x + 2] = of_index[drawn[x + 2]];
          out[x + 3] = of_index[drawn[x + 3]];
        }
        for (; x < b.width; ++x) out[x] = of_index[drawn[x]];
      } else {
        for (int x = 0; x < b.width; ++x)
          entries[size_t(x)] = marked(x) ? text_entries[text[x]] : indexed->of_index[drawn[x]];
      }
      if (!row(entries.data())) return false;
    }
  }
  return true;
}

// A page's colours, each once, in the order first met, until there are
// more than a picture of 256 colours holds.
struct colour_list {
  std::vector<std::array<uint8_t, 4>> colours;
  std::unordered_map<uint32_t, size_t> seen;
  bool add(const std::array<uint8_t, 4>& c) {
    if (seen.emplace(packed(c.data()), colours.size()).second) colours.push_back(c);
    return colours.size() <= 256;
  }
};

// A colour the blocks draw, and every colour that the flag bits `bits` and
// the grid lines make of it on a tinted page.
bool add_drawn(colour_list& list, const std::array<uint8_t, 4>& c, bool tints, unsigned bits) {
  if (!list.add(c)) return false;
  if (!tints) return true;
  std::array<uint8_t, 4> lined = c;
  blend(lined.data(), grid_line, grid_line_alpha);
  if (!list.add(lined)) return false;
  for (int bit = 0; bit < flag_bits; ++bit) {
    if ((bits >> bit & 1) == 0) continue;
    std::array<uint8_t, 4> t = c;
    blend(t.data(), flag_colours[bit], tint_alpha);
    if (!list.add(t)) return false;
    blend(t.data(), grid_line, grid_line_alpha);
    if (!list.add(t)) return false;
  }
  return true;
}

}  // namespace

view_colours view_colours_of(const palette_bytes& bytes) {
  view_colours c;
  for (size_t i = 0; i < c.size(); ++i)
    c[i] = {bytes[3 * i + 2], bytes[3 * i + 1], bytes[3 * i], 255};
  c[0] = {0, 0, 0, 0};
  return c;
}

bool page_palette_of(const tile_set& set, const view_page& page,
                     const view_colours& colours, page_palette& out) {
  const bool tints = tinted(page);
  unsigned bits = 0;
  for (const placed_cell& c : page.cells) bits |= c.flags;
  for (const placed_grid& g : page.grids)
    for (uint8_t f : set.blocks[g.block].header.subtile_flags) bits |= f;
  // Captions are drawn over the tints, never under them.
  const bool outlines = !page.outlines.empty();
  colour_list list;
  list.add(text_ink);
  list.add(text_edge);
  if (outlines) list.add(outline_colour);
  std::array<bool, 256> drawn;
  drawn.fill(true);
  bool fits = true;
  for (size_t i = 0; fits && i < drawn.size(); ++i) fits = add_drawn(list, colours[i], tints, bits);
  if (!fits) {
    // A palette of more colours than a picture holds can still fit when
    // only the page's own are counted: block by block, so that a page of
    // too many stops at the first blocks.
    list = colour_list{};
    list.add(text_ink);
    list.add(text_edge);
    if (outlines) list.add(outline_colour);
    drawn.fill(false);
    drawn[0] = true;  // the background
    std::array<bool, 256> added{};
    auto add_new = [&] {
      for (size_t i = 0; i < drawn.size(); ++i)
        if (drawn[i] && !added[i]) {
          added[i] = true;
          if (!add_drawn(list, colours[i], tints, bits)) return false;
        }
      return true;
    };
    if (!add_new()) return false;
    for (const placed_block& p : page.blocks) {
      mark_indices_drawn(set.blocks[p.block].subtiles, drawn);
      if (!add_new()) return false;
    }
  }

  // Translucent entries first, so that tRNS holds them and no others.
  std::vector<std::array<uint8_t, 4>>& entries = list.colours;
  std::stable_partition(entries.begin(), entries.end(),
                        [](const std::array<uint8_t, 4>& c) { return c[3] != 255; });
  out = page_palette{};
  for (size_t e = 0; e < entries.size(); ++e) {
    const std::array<uint8_t, 4>& c = entries[e];
    out.png.entries.push_back({c[0], c[1], c[2]});
    if (c[3] != 255) out.png.alpha.push_back(c[3]);
    out.of_colour[packed(c.data())] = uint8_t(e);
  }
  for (size_t i = 0; i < drawn.size(); ++i)
    if (drawn[i]) out.of_index[i] = out.of_colour.at(packed(colours[i].data()));
  out.ink = out.of_colour.at(packed(text_ink.data()));
  out.edge = out.of_colour.at(packed(text_edge.data()));
  if (outlines) out.outline = out.of_colour.at(packed(outline_colour.data()));
  return true;
}

bool render_page(const tile_set& set, const view_page& page,
                 const view_colours& colours, const row_sink& row) {
  return render(set, page, colours, nullptr, row);
}

bool render_indexed_page(const tile_set& set, const view_page& page,
                         const view_colours& colours, const page_palette& palette,
                         const row_sink& row) {
  return render(set, page, colours, &palette, row);
}
