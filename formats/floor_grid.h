// The game's floor grid: a floor tile is a 160 x 80 diamond, and the
// diamonds of a floor area lie at x = 80a, y = 40b with a + b even, so
// that each meets its four neighbours edge to edge. Tile (i, j) of an area
// is diamond a = i - j, b = i + j.
#pragma once

#include <cstdint>

constexpr int32_t floor_tile_width = 160;
constexpr int32_t floor_tile_height = 80;

struct floor_place {
  int32_t x;  // the top-left corner of the diamond's 160 x 80 box
  int32_t y;
};

constexpr floor_place floor_grid_place(int32_t a, int32_t b) {
  return {a * (floor_tile_width / 2), b * (floor_tile_height / 2)};
}

constexpr floor_place floor_area_place(int32_t i, int32_t j) {
  return floor_grid_place(i - j, i + j);
}

static_assert(floor_area_place(1, 0).x == 80 && floor_area_place(1, 0).y == 40);
static_assert(floor_area_place(1, 1).x == 0 && floor_area_place(1, 1).y == 80);
