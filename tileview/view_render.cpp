#include "view_render.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "glyphs.h"
#include "pcx_io.h"
#include "subtile.h"

const std::array<uint8_t, 4> flag_colours[flag_bits] = {
    {230, 30, 30, 255},  {40, 90, 240, 255},  {250, 210, 0, 255},   {230, 60, 230, 255},
    {0, 210, 220, 255},  {255, 130, 0, 255},  {40, 190, 60, 255},   {150, 150, 150, 255},
};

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

void write_texts(image8* ink, band& b, const std::vector<placed_text>& texts) {
  clear_image(ink);
  bool any = false;
  for (const placed_text& t : texts) {
    if (t.y + glyph_height + 1 <= b.top || t.y - 1 >= b.top + b.rows) continue;
    // Texts lie on the page, at most 16384 a side, so both fit an int.
    const int x = int(t.x), y = int(t.y - b.top);
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx)
        if (dx != 0 || dy != 0) draw_text(ink, t.text, x + dx, y + dy, 2);
    draw_text(ink, t.text, x, y, 1);
    any = true;
  }
  if (!any) return;
  for (int r = 0; r < b.rows; ++r)
    for (int x = 0; x < b.width; ++x) {
      const uint8_t i = ink->line[r][x];
      if (i != 0) std::memcpy(b.at(x, b.top + r), (i == 1 ? text_ink : text_edge).data(), 4);
    }
}

}  // namespace

view_colours view_colours_of(const palette_bytes& bytes) {
  view_colours c;
  for (size_t i = 0; i < c.size(); ++i)
    c[i] = {bytes[3 * i + 2], bytes[3 * i + 1], bytes[3 * i], 255};
  c[0] = {0, 0, 0, 0};
  return c;
}

bool render_page(const dt1_model& model, const view_page& page,
                 const view_colours& colours, const row_sink& row) {
  const bitmap_ptr pixels = make_sheet(page.width, band_rows);
  const bitmap_ptr ink = make_sheet(page.width, band_rows);
  if (!pixels || !ink) throw std::bad_alloc();
  // lay_out_view keeps a page within 16384 a side: an int, and a band of
  // at most 16384 x 128 x 4 bytes, 8 MiB.
  band b{0, 0, int(page.width), std::vector<uint8_t>(size_t(page.width) * band_rows * 4)};
  for (b.top = 0; b.top < page.height; b.top += band_rows) {
    b.rows = int(std::min<int64_t>(band_rows, page.height - b.top));
    clear_image(pixels.get());
    for (const placed_block& p : page.blocks)
      if (p.bottom > b.top && p.top < b.top + b.rows)
        draw_block(pixels.get(), p.x, p.y - b.top, model.blocks[p.block].subtiles);
    for (int r = 0; r < b.rows; ++r) {
      const uint8_t* in = pixels->line[r];
      uint8_t* out = b.at(0, b.top + r);
      for (int x = 0; x < b.width; ++x) std::memcpy(out + 4 * x, colours[in[x]].data(), 4);
    }
    for (const placed_cell& c : page.cells) tint_cell(b, c);
    for (const placed_grid& g : page.grids)
      if (g.y + floor_area_height > b.top && g.y < b.top + b.rows)
        for (const placed_cell& c : cells_of_grid(model, g)) tint_cell(b, c);
    write_texts(ink.get(), b, page.texts);
    for (int r = 0; r < b.rows; ++r)
      if (!row(b.at(0, b.top + r))) return false;
  }
  return true;
}
