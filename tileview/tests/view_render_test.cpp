#include "view_render.h"

#include <gtest/gtest.h>

#include <set>

#include "glyphs.h"
#include "laid_layout.h"
#include "pcx_io.h"
#include "subtile.h"
#include "view_fixture.h"

namespace {

view_page first_page(const dt1_model& model, bool flags) {
  view_options o;
  o.flags = flags;
  o.title = "x.dt1";
  return lay_out_view(model, group_blocks(model), o)[0];
}

bool same_pixel(const uint8_t* a, const uint8_t* b) { return std::equal(a, a + 4, b); }

}  // namespace

// Inside every block's box the view holds what draw_block puts there, in the
// palette's colours, and clear pixels where it puts 0 or nothing.
TEST(ViewRender, BlocksAsDrawBlockDrawsThem) {
  const dt1_model model = loaded_model(make_dt1(mixed_set()));
  const view_page page = first_page(model, false);
  const rgba_picture pic = rendered(model, page);
  ASSERT_EQ(pic.bytes.size(), size_t(page.width * page.height * 4));

  const bitmap_ptr reference = make_sheet(page.width, page.height);
  for (const placed_block& b : page.blocks)
    draw_block(reference.get(), b.x, b.y, model.blocks[b.block].subtiles);
  const view_colours colours = view_colours_of(view_test_palette());
  int64_t drawn = 0;
  for (const placed_block& b : page.blocks) {
    const extent e = block_extent(model.blocks[b.block]);
    for (int64_t y = b.y + e.top; y < b.y + e.bottom; ++y)
      for (int64_t x = b.x + e.left; x < b.x + e.right; ++x) {
        const int index = reference->line[y][x];
        drawn += index != 0;
        ASSERT_TRUE(same_pixel(pic.at(x, y), colours[size_t(index)].data()))
            << "block " << b.block << " at " << x << ", " << y << ": colour " << index;
      }
  }
  EXPECT_GT(drawn, 22 * 2000);
  EXPECT_EQ(colours[0][3], 0);
  EXPECT_EQ(pic.at(0, 0)[3], 0);  // the background is clear
}

// Byte k of the flags, shown in the table's column "rc" with r = 5 - k / 5
// and c = k % 5 + 1, tints exactly the points of the floor's sub-tile with
// grid x c - 1 and grid y r - 1, as the floor builder places it.
TEST(ViewRender, FlagByteKOverItsSubtile) {
  fixture_block floor = with_floor_diamonds(view_block(0, 0, 0), 1);
  const dt1_model plain = loaded_model(make_dt1({floor}));
  const view_page page = first_page(plain, true);
  const rgba_picture base = rendered(plain, page);
  const placed_block origin = page.blocks.at(0);

  for (int k = 0; k < 25; ++k) {
    fixture_block flagged = floor;
    flagged.header.subtile_flags[size_t(k)] = uint8_t(1u << (k % flag_bits));
    const dt1_model model = loaded_model(make_dt1({flagged}));
    const rgba_picture pic = rendered(model, first_page(model, true));
    ASSERT_EQ(pic.bytes.size(), base.bytes.size());

    const bitmap_ptr cell = make_sheet(page.width, page.height);
    for (const loaded_subtile& st : model.blocks[0].subtiles)
      if (st.header.grid_x == k % 5 && st.header.grid_y == 4 - k / 5)
        draw_block(cell.get(), origin.x, origin.y, {st});
    int64_t tinted = 0;
    for (int64_t y = 0; y < page.height; ++y)
      for (int64_t x = 0; x < page.width; ++x) {
        const bool changed = !same_pixel(pic.at(x, y), base.at(x, y));
        ASSERT_EQ(changed, cell->line[y][x] != 0) << "byte " << k << " at " << x << ", " << y;
        tinted += changed;
      }
    EXPECT_EQ(tinted, diamond_pixels) << k;
  }
}

// A byte of three bits shows all three colours, in a diamond apart from a
// wall, over a clear background.
TEST(ViewRender, SeveralBitsAllShown) {
  fixture_block wall = with_wall_cells(view_block(1, 0, 0), -32, 0, 1, 5);
  const uint8_t bits = 0x25;  // 0, 2 and 5
  wall.header.subtile_flags[12] = bits;
  const dt1_model model = loaded_model(make_dt1({wall}));
  const view_page page = first_page(model, true);
  const rgba_picture pic = rendered(model, page);
  const std::vector<placed_cell> cells = all_cells(model, page);
  const placed_cell* cell = nullptr;
  for (const placed_cell& c : cells)
    if (c.flags == bits) cell = &c;
  ASSERT_NE(cell, nullptr);
  std::set<std::array<uint8_t, 3>> seen;
  for (int r = 1; r < diamond_height - 1; ++r) {
    const diamond_row d = diamond_rows[size_t(r)];
    for (int j = 1; j < d.width - 1; ++j) {
      const uint8_t* p = pic.at(cell->x + d.x_offset + j, cell->y + r);
      seen.insert({p[0], p[1], p[2]});
      EXPECT_GT(p[3], 0);
    }
  }
  std::set<std::array<uint8_t, 3>> expected;
  for (int bit : {0, 2, 5})
    expected.insert({flag_colours[bit][0], flag_colours[bit][1], flag_colours[bit][2]});
  EXPECT_EQ(seen, expected);
}

namespace {

// An indexed page's rows as a viewer shows them: each entry's colour, with
// the alpha tRNS gives the first entries and 255 the rest.
rgba_picture shown(const dt1_model& model, const view_page& page, const palette_bytes& palette,
                   const page_palette& indexed) {
  rgba_picture pic{page.width, page.height, {}};
  const png_colours& png = indexed.png;
  const bool ok = render_indexed_page(
      model, page, view_colours_of(palette), indexed, [&](const uint8_t* row) {
        for (int64_t x = 0; x < page.width; ++x) {
          const size_t e = row[x];
          if (e >= png.entries.size()) return false;
          pic.bytes.insert(pic.bytes.end(), png.entries[e].begin(), png.entries[e].end());
          pic.bytes.push_back(e < png.alpha.size() ? png.alpha[e] : 255);
        }
        return true;
      });
  EXPECT_TRUE(ok);
  return pic;
}

// Game-like: eight ramps of 32 shades, each from black.
palette_bytes ramp_palette() {
  palette_bytes p{};
  for (size_t i = 0; i < 256; ++i)
    for (size_t c = 0; c < 3; ++c) p[3 * i + c] = uint8_t((i / 32 * 37 * (c + 1) % 200 + 40) * (i % 32) / 31);
  return p;
}

// 256 colours far apart, none of them white or black.
palette_bytes scattered_palette() {
  palette_bytes p{};
  for (size_t i = 0; i < 256; ++i) {
    p[3 * i] = uint8_t(i * 101 + 50);
    p[3 * i + 1] = uint8_t(i * 37);
    p[3 * i + 2] = uint8_t(i);
  }
  return p;
}

}  // namespace

// Whenever a page fits 256 colours its indexed rows show exactly the RGBA
// rows' pixels; with flags only a palette of few or close colours fits.
TEST(ViewRender, IndexedPagesShowTheRgbaPixels) {
  struct palette_case {
    const char* name;
    palette_bytes palette;
    bool flags;
    bool fits;
    size_t entries;  // 0: not counted
  };
  const palette_case cases[] = {
      // The whole palette fits: clear, black, 8 x 31 shades and the
      // captions' white, 251 entries whatever the page draws.
      {"ramps", ramp_palette(), false, true, 251},
      // 256 colours and the captions' do not fit; the page's own do.
      {"scattered", scattered_palette(), false, true, 0},
      {"scattered, flags", scattered_palette(), true, false, 0},
      // Black is also the captions' edge: clear, black and white.
      {"black", palette_bytes{}, false, true, 3},
      {"black, flags", palette_bytes{}, true, true, 0},
      // Tints over neighbouring shades often meet.
      {"close shades, flags", view_test_palette(), true, false, 0},
  };
  const dt1_model model = loaded_model(make_dt1(mixed_set()));
  for (const palette_case& c : cases) {
    const view_page page = first_page(model, c.flags);
    page_palette indexed;
    ASSERT_EQ(page_palette_of(model, page, view_colours_of(c.palette), indexed), c.fits) << c.name;
    if (!c.fits) continue;
    const png_colours& png = indexed.png;
    EXPECT_LE(png.entries.size(), 256u) << c.name;
    if (c.entries != 0) {
      EXPECT_EQ(png.entries.size(), c.entries) << c.name;
    }
    // The translucent entries come first, so tRNS holds them and no other.
    EXPECT_GE(png.alpha.size(), 1u) << c.name;
    for (uint8_t a : png.alpha) EXPECT_LT(a, 255) << c.name;
    EXPECT_TRUE(shown(model, page, c.palette, indexed).bytes == rendered(model, page, c.palette).bytes)
        << c.name;
  }
}

// Clear, the captions' white and black and 253 colours of a palette that
// holds neither make 256; one more colour drawn does not fit.
TEST(ViewRender, IndexedUpTo256Colours) {
  for (int n : {253, 254}) {
    const dt1_model model = loaded_model(make_dt1(floors_of_colours(n)));
    const view_page page = first_page(model, false);
    page_palette indexed;
    const bool fits = page_palette_of(model, page, view_colours_of(scattered_palette()), indexed);
    EXPECT_EQ(fits, n == 253) << n;
    if (!fits) continue;
    EXPECT_EQ(indexed.png.entries.size(), 256u);
    EXPECT_EQ(indexed.png.alpha, std::vector<uint8_t>{0});
    EXPECT_TRUE(shown(model, page, scattered_palette(), indexed).bytes ==
                rendered(model, page, scattered_palette()).bytes);
  }
}

// Every caption of the layout as the font's table draws it, in the RGBA rows
// and in the indexed ones: each point of a glyph white, each pixel beside
// one (of the eight around it) that is no point black, and no other pixel
// white, nor black where the palette has no black.
TEST(ViewRender, CaptionsAreWhiteGlyphsEdgedInBlack) {
  const dt1_model model = loaded_model(make_dt1(mixed_set()));
  const struct {
    const char* name;
    bool flags;
    palette_bytes palette;
    bool black_drawn;
  } cases[] = {
      {"plain", false, scattered_palette(), false},
      {"flags, black blocks", true, palette_bytes{}, true},
  };
  const std::array<uint8_t, 4> white = {255, 255, 255, 255}, black = {0, 0, 0, 255};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const view_page page = first_page(model, c.flags);
    ASSERT_GE(page.texts.size(), 20u);
    // 1 where a glyph puts a point, 2 beside one.
    std::vector<uint8_t> text(size_t(page.width * page.height));
    auto mark = [&](int64_t x, int64_t y) -> uint8_t& { return text[size_t(y * page.width + x)]; };
    for (const placed_text& t : page.texts)
      for (size_t i = 0; i < t.text.size(); ++i) {
        const int ch = static_cast<unsigned char>(t.text[i]);
        ASSERT_TRUE(ch >= first_glyph && ch < first_glyph + glyph_count) << t.text;
        for (int r = 0; r < glyph_size; ++r)
          for (int k = 0; k < glyph_size; ++k)
            if (glyphs[ch - first_glyph][r] >> (7 - k) & 1)
              mark(t.x + int64_t(glyph_size * i) + k, t.y + r) = 1;
      }
    int64_t points = 0;
    for (int64_t y = 0; y < page.height; ++y)
      for (int64_t x = 0; x < page.width; ++x) {
        if (mark(x, y) == 1) {
          ++points;
          continue;
        }
        bool beside = false;
        for (int64_t dy = -1; dy <= 1; ++dy)
          for (int64_t dx = -1; dx <= 1; ++dx) {
            const int64_t nx = x + dx, ny = y + dy;
            if (nx >= 0 && ny >= 0 && nx < page.width && ny < page.height && mark(nx, ny) == 1)
              beside = true;
          }
        if (beside) mark(x, y) = 2;
      }
    EXPECT_GT(points, 1000);

    page_palette indexed;
    ASSERT_TRUE(page_palette_of(model, page, view_colours_of(c.palette), indexed));
    const rgba_picture pictures[] = {rendered(model, page, c.palette),
                                     shown(model, page, c.palette, indexed)};
    for (const rgba_picture& pic : pictures) {
      SCOPED_TRACE(&pic == &pictures[0] ? "RGBA" : "indexed");
      ASSERT_EQ(pic.bytes.size(), text.size() * 4);
      int64_t wrong = 0;
      for (int64_t y = 0; y < page.height; ++y)
        for (int64_t x = 0; x < page.width; ++x) {
          const uint8_t* p = pic.at(x, y);
          const bool is_white = std::equal(white.begin(), white.end(), p);
          const bool is_black = std::equal(black.begin(), black.end(), p);
          const uint8_t m = mark(x, y);
          const bool right = m == 1   ? is_white
                             : m == 2 ? is_black
                                      : !is_white && (c.black_drawn || !is_black);
          if (!right && wrong++ < 5)
            ADD_FAILURE() << x << ", " << y << (m == 1 ? " a point" : m == 2 ? " an edge" : "")
                          << " is " << int(p[0]) << ", " << int(p[1]) << ", " << int(p[2])
                          << ", " << int(p[3]);
        }
      EXPECT_EQ(wrong, 0);
    }
  }
}

namespace {

bool is_colour(const uint8_t* p, const std::array<uint8_t, 4>& c) {
  return std::equal(c.begin(), c.end(), p);
}

}  // namespace

// Laid, a wall and its lower wall are drawn at one origin over the outline
// of the floor the wall stands on, which shows where they draw nothing: the
// 25 diamonds where the floor builder puts them, each edged and clear
// inside. A roof covers its floor's outline wholly at roof_y 0, and leaves
// some of it in sight once raised or sunk.
TEST(ViewRender, LaidWallsOnTheirFloorRoofsAtRoofY) {
  for (int16_t roof_y : {0, 40, -24}) {
    SCOPED_TRACE(roof_y);
    fixture_block roof = with_floor_diamonds(view_block(15, 2, 0), 1);
    roof.header.direction = 5;
    roof.header.roof_y = roof_y;
    const dt1_model model = loaded_model(make_dt1(
        {with_wall_cells(view_block(1, 4, 0), -96, 0, 2, 200),
         with_wall_cells(view_block(16, 4, 0), 0, 64, 2, 201), roof}));
    view_options o;
    o.title = "x.dt1";
    const view_page page = lay_out_laid(model, group_blocks(model), laid_options{}, o).at(0);
    const rgba_picture pic = rendered(model, page);
    const view_colours colours = view_colours_of(view_test_palette());

    const bitmap_ptr drawn = make_sheet(page.width, page.height);
    for (const placed_block& b : page.blocks) {
      const bitmap_ptr alone = make_sheet(page.width, page.height);
      draw_block(alone.get(), b.x, b.y, model.blocks[b.block].subtiles);
      for (int64_t y = 0; y < page.height; ++y)
        for (int64_t x = 0; x < page.width; ++x)
          if (const uint8_t i = alone->line[y][x]) {
            drawn->line[y][x] = i;
            ASSERT_TRUE(same_pixel(pic.at(x, y), colours[i].data())) << b.block << " at " << x << ", " << y;
          }
    }
    const placed_block& upper = page.blocks.at(0);
    const placed_block& lower = page.blocks.at(1);
    ASSERT_EQ(model.blocks[lower.block].header.orientation, 16);
    EXPECT_EQ(lower.x, upper.x);
    EXPECT_EQ(lower.y, upper.y);
    const placed_block& raised = page.blocks.at(2);
    const struct {
      int64_t x, y;
    } floors[] = {{upper.x, upper.y - 80}, {raised.x, raised.y + roof_y}};
    for (const auto& f : floors) {
      int64_t shown = 0;
      for (const floor_position& p : floor_positions) {
        for (int r = 0; r < diamond_height; ++r) {
          const int64_t x = f.x + p.x + diamond_rows[size_t(r)].x_offset, y = f.y + p.y + r;
          if (drawn->line[y][x] == 0) {
            EXPECT_TRUE(is_colour(pic.at(x, y), outline_colour)) << x << ", " << y;
            ++shown;
          }
        }
        const int64_t cx = f.x + p.x + 16, cy = f.y + p.y + 7;
        if (drawn->line[cy][cx] == 0) {
          EXPECT_EQ(pic.at(cx, cy)[3], 0) << cx << ", " << cy;
        }
      }
      if (&f == &floors[1]) {
        EXPECT_EQ(shown == 0, roof_y == 0);
      } else {
        EXPECT_GT(shown, 50);  // the wall is 64 pixels wide
      }
    }
  }
}
