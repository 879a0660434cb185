// Generated tile sets for tileview's tests, loaded as the program loads them,
// and pages drawn whole.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "block_builders.h"
#include "dt1_fixture.h"
#include "dt1_loader.h"
#include "view_layout.h"
#include "view_render.h"

inline fixture_block view_block(int32_t orientation, int32_t main_index, int32_t sub_index,
                                int32_t rarity = 1, bool animated = false) {
  fixture_block b;
  b.header.direction = orientation == 0 ? 3 : 1;
  b.header.orientation = orientation;
  b.header.main_index = main_index;
  b.header.sub_index = sub_index;
  b.header.frame_rarity = rarity;
  b.header.animated = animated;
  return b;
}

// The 25 diamonds where the floor builder puts them, diamond i in colour
// first + i.
inline fixture_block with_floor_diamonds(fixture_block b, int first) {
  for (size_t i = 0; i < floor_positions.size(); ++i) {
    const floor_position& p = floor_positions[i];
    fixture_subtile st = subtile(int16_t(p.x), int16_t(p.y), format_raw_diamond,
                                 byte_buffer(256, uint8_t(first + int(i))));
    st.header.grid_x = uint8_t(p.grid_x);
    st.header.grid_y = uint8_t(p.grid_y);
    b.subtiles.push_back(st);
  }
  return b;
}

// A wall of cells of 32 x 32 in one colour, from y `from` down to `to`
// (upper walls stand above 0, lower walls hang below it).
inline fixture_block with_wall_cells(fixture_block b, int from, int to, int columns,
                                     uint8_t colour, int x0 = 0) {
  for (int y = from; y < to; y += 32)
    for (int c = 0; c < columns; ++c) {
      byte_buffer data;
      for (int r = 0; r < 32; ++r) {
        data.push_back(uint8_t(r % 3));  // a gap, so rows differ
        data.push_back(uint8_t(29));
        for (int i = 0; i < 29; ++i) data.push_back(colour);
        data.push_back(0);
        data.push_back(0);
      }
      b.subtiles.push_back(subtile(int16_t(x0 + 32 * c), int16_t(y), format_rle_wall, data));
    }
  return b;
}

inline dt1_model loaded_model(const byte_buffer& file) {
  dt1_model model;
  model.file = file;
  load_dt1(model, 10);
  return model;
}

// A palette whose colour i is (i, 255 - i, i / 2).
inline palette_bytes view_test_palette() {
  palette_bytes p{};
  for (size_t i = 0; i < 256; ++i) {
    p[3 * i] = uint8_t(i / 2);
    p[3 * i + 1] = uint8_t(255 - i);
    p[3 * i + 2] = uint8_t(i);
  }
  return p;
}

struct rgba_picture {
  int64_t width = 0, height = 0;
  std::vector<uint8_t> bytes;
  const uint8_t* at(int64_t x, int64_t y) const {
    return &bytes[size_t((y * width + x) * 4)];
  }
};

inline rgba_picture rendered(const dt1_model& model, const view_page& page,
                             const palette_bytes& palette = view_test_palette()) {
  rgba_picture pic{page.width, page.height, {}};
  const bool ok = render_page(model, page, view_colours_of(palette),
                              [&](const uint8_t* row) {
                                pic.bytes.insert(pic.bytes.end(), row, row + page.width * 4);
                                return true;
                              });
  EXPECT_TRUE(ok);
  return pic;
}

// Floors whose diamonds draw every colour from 1 to n, and no other.
inline std::vector<fixture_block> floors_of_colours(int n) {
  std::vector<fixture_block> set;
  for (int first = 0; first < n; first += int(floor_positions.size())) {
    fixture_block b = view_block(0, 1, 0);
    for (size_t i = 0; i < floor_positions.size(); ++i) {
      const floor_position& p = floor_positions[i];
      const uint8_t colour = uint8_t(1 + (first + int(i)) % n);
      fixture_subtile st = subtile(int16_t(p.x), int16_t(p.y), format_raw_diamond,
                                   byte_buffer(256, colour));
      st.header.grid_x = uint8_t(p.grid_x);
      st.header.grid_y = uint8_t(p.grid_y);
      b.subtiles.push_back(st);
    }
    set.push_back(b);
  }
  return set;
}

// Floors, walls with their lower parts and the other orientations, in a
// mixed-up file order:
//   floors   (0, 1, 0) rarity 1, 2, 3: blocks 1, 6, 21; animated (0, 2, 0):
//            4, 9, 18; (0, 0, 5): 16
//   walls    (1, 4, 0): 0, 8 with (16, 4, 0): 2; (2, 4, 1): 12 with 17: 13;
//            north corner (3, 5, 0): 5 and (4, 5, 0): 10 with 18: 7;
//            (7, 6, 0): 14 with 19: 15; lower walls alone: (16, 9, 9): 11 and
//            (17, 4, 0): 20
//   others   (13, 1, 0): 3, (12, 1, 0): 17, (15, 0, 0): 19
inline std::vector<fixture_block> mixed_set() {
  auto floor = [](int32_t main, int32_t sub, int32_t rarity, int colour, bool animated = false) {
    return with_floor_diamonds(view_block(0, main, sub, rarity, animated), colour);
  };
  auto upper = [](int32_t o, int32_t main, int32_t sub, uint8_t colour, int x0 = 0, int columns = 5) {
    return with_wall_cells(view_block(o, main, sub), -96, 0, columns, colour, x0);
  };
  auto lower = [](int32_t o, int32_t main, int32_t sub, uint8_t colour) {
    return with_wall_cells(view_block(o, main, sub), 0, 64, 5, colour);
  };
  return {
      upper(1, 4, 0, 200),         floor(1, 0, 1, 1),       lower(16, 4, 0, 201),
      upper(13, 1, 0, 202),        floor(2, 0, 1, 30, true), upper(3, 5, 0, 203, 0, 2),
      floor(1, 0, 2, 60),          lower(18, 5, 0, 204),    upper(1, 4, 0, 205),
      floor(2, 0, 1, 90, true),    upper(4, 5, 0, 206, 96, 2), lower(16, 9, 9, 207),
      upper(2, 4, 1, 208),         lower(17, 4, 1, 209),    upper(7, 6, 0, 210),
      lower(19, 6, 0, 211),        floor(0, 5, 1, 120),     upper(12, 1, 0, 212),
      floor(2, 0, 1, 150, true),   upper(15, 0, 0, 213),    lower(17, 4, 0, 214),
      floor(1, 0, 3, 180),
  };
}

// The legend's diamonds and every grid's.
inline std::vector<placed_cell> all_cells(const dt1_model& model, const view_page& page) {
  std::vector<placed_cell> cells = page.cells;
  for (const placed_grid& g : page.grids)
    for (const placed_cell& c : cells_of_grid(model, g)) cells.push_back(c);
  return cells;
}
