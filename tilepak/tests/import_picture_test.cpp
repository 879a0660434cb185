// Pictures made into new blocks: floors cut along the game's floor grid,
// walls laid as tilerip lays an upper wall, each checked by drawing the new
// DT1 file's blocks again.
#include "import_picture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

#include "colour_fixtures.h"
#include "dt1_loader.h"
#include "extract.h"
#include "fixtures.h"
#include "reference_oklab.h"
#include "subtile.h"

namespace {

const palette_bytes palette = game_shaped_palette_bytes();
const game_palette game = make_game_palette("p.dat", palette);
const reference_palette reference(palette);

byte_buffer bytes_of(const std::string& s) { return byte_buffer(s.begin(), s.end()); }

// A floor tile's diamond in its 160 x 80 box: row r, 0 to 78, from x
// 2|r - 39| to 159 - 2|r - 39|; row 79 is empty.
bool in_diamond(int x, int y) {
  return y < 79 && x >= 2 * std::abs(y - 39) && x <= 159 - 2 * std::abs(y - 39);
}

// A truecolour picture; `colour` gives each pixel, alpha 0 where it says
// transparent.
struct picture {
  int w, h;
  std::vector<rgb> colours;
  std::vector<bool> transparent;
  rgb& at(int x, int y) { return colours[size_t(y) * size_t(w) + size_t(x)]; }
  bool clear(int x, int y) const { return transparent[size_t(y) * size_t(w) + size_t(x)]; }
  std::string png() const {
    return raw_png(w, h, 6, 8, false, [&](int x, int y, int c) {
      const size_t i = size_t(y) * size_t(w) + size_t(x);
      return c == 3 ? (transparent[i] ? 0 : 255) : int(colours[i][size_t(c)]);
    });
  }
  // What tilepak -nearest packs: the entry of each opaque pixel.
  int entry(int x, int y) const {
    return clear(x, y) ? 0 : reference.nearest(colours[size_t(y) * size_t(w) + size_t(x)]);
  }
};

picture random_picture(int w, int h, std::mt19937& random) {
  picture p{w, h, std::vector<rgb>(size_t(w) * size_t(h)), std::vector<bool>(size_t(w) * size_t(h))};
  for (rgb& c : p.colours) c = {uint8_t(random()), uint8_t(random()), uint8_t(random())};
  return p;
}

struct drawn_block {
  block_header header;
  bitmap_ptr pixels;
};

// Each block of a DT1 file drawn alone with its origin at (x, y) of a
// w x h bitmap.
std::vector<drawn_block> draw_blocks(const byte_buffer& dt1, int w, int h, int x, int y) {
  dt1_model model;
  model.file = dt1;
  load_dt1(model, 0);
  std::vector<drawn_block> blocks;
  for (const loaded_block& b : model.blocks) {
    blocks.push_back({b.header, filled_sheet(w, h)});
    draw_block(blocks.back().pixels.get(), x, y, b.subtiles);
  }
  return blocks;
}

import_request floors(nearest_colour* nearest) {
  import_request r;
  r.kind = picture_kind::floor;
  r.main_index = 7;
  r.sub_index = 2;
  r.frame_rarity = 3;
  r.nearest = nearest;
  return r;
}

}  // namespace

// One diamond of random colours: one floor whose pixels are the picture's,
// each at its nearest entry; the corners outside the diamond are dropped
// and the picture's transparent pixels in it are holes.
TEST(ImportPicture, ADiamondIsAFloor) {
  std::mt19937 random(1);
  picture p = random_picture(160, 80, random);
  for (int i = 0; i < 40; ++i) p.transparent[size_t(random() % p.colours.size())] = true;
  int64_t holes = 0;
  for (int y = 0; y < 80; ++y)
    for (int x = 0; x < 160; ++x) holes += in_diamond(x, y) && p.clear(x, y);
  nearest_colour nearest(game.eight);
  const import_result r = import_picture("p.png", bytes_of(p.png()), game, floors(&nearest));
  ASSERT_EQ(r.problem, "");
  EXPECT_EQ(r.blocks.size(), 1u);
  EXPECT_EQ(r.holes, holes);
  EXPECT_GT(holes, 0);
  const std::vector<drawn_block> blocks = draw_blocks(r.dt1, 160, 80, 0, 0);
  ASSERT_EQ(blocks.size(), 1u);
  const block_header& h = blocks[0].header;
  EXPECT_EQ(h.direction, 3);
  EXPECT_EQ(h.orientation, 0);
  EXPECT_EQ(h.main_index, 7);
  EXPECT_EQ(h.sub_index, 2);
  EXPECT_EQ(h.frame_rarity, 3);
  EXPECT_EQ(h.animated, 0);
  for (int y = 0; y < 80; ++y)
    for (int x = 0; x < 160; ++x)
      ASSERT_EQ(blocks[0].pixels->line[y][x], in_diamond(x, y) ? p.entry(x, y) : 0)
          << x << ", " << y;
  ASSERT_EQ(r.lines.size(), 2u);
  EXPECT_EQ(r.lines[0], "picture p.png: 1 floor cut on the floor grid; " + std::to_string(holes) +
                            " transparent pixels inside the floors left as holes\n");
  EXPECT_EQ(r.lines[1].rfind("picture p.png: " + std::to_string(6400 - holes) + " pixels of ", 0),
            0u)
      << r.lines[1];

  // Without the nearest colour, the first pixel of a colour no entry holds
  // is named.
  const import_result refused = import_picture("p.png", bytes_of(p.png()), game, floors(nullptr));
  EXPECT_TRUE(refused.dt1.empty());
  int first = 0;
  while (p.clear(first, 0)) ++first;
  EXPECT_EQ(refused.problem.rfind("picture p.png: the pixel at " + std::to_string(first) +
                                      ", 0 is colour " + colour_text(p.at(first, 0)) +
                                      ", which is not in palette p.dat",
                                  0),
            0u)
      << refused.problem;
}

// 400 x 200 holds the diamonds at x = 80a, y = 40b with a + b even whose
// box lies inside: a from 0 to 3, b from 0 to 3. The top-left box is made
// transparent, so its diamond is left out, and the diamond below it to the
// right has holes where the two boxes overlap. Colours of entries pack as
// those entries.
TEST(ImportPicture, APictureGivesTheDiamondsOfTheGrid) {
  picture p{400, 200, std::vector<rgb>(400 * 200), std::vector<bool>(400 * 200)};
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 400; ++x) {
      p.at(x, y) = game.eight[size_t(5 + (x / 9 + y / 7) % 190)];
      p.transparent[size_t(y) * 400 + size_t(x)] = x < 160 && y < 80;
    }
  const std::vector<floor_place> want = {{160, 0}, {80, 40}, {240, 40}, {0, 80},
                                         {160, 80}, {80, 120}, {240, 120}};
  int64_t holes = 0;
  for (int y = 0; y < 80; ++y)
    for (int x = 0; x < 160; ++x) holes += in_diamond(x - 80, y - 40);
  const import_result r = import_picture("p.png", bytes_of(p.png()), game, floors(nullptr));
  ASSERT_EQ(r.problem, "");
  ASSERT_EQ(r.blocks.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(r.blocks[i].x, want[i].x) << i;
    EXPECT_EQ(r.blocks[i].y, want[i].y) << i;
  }
  ASSERT_EQ(r.skipped.size(), 1u);
  EXPECT_EQ(r.skipped[0].x, 0);
  EXPECT_EQ(r.skipped[0].y, 0);
  EXPECT_EQ(r.holes, holes);
  EXPECT_EQ(r.moved.pixels, 0);
  EXPECT_EQ(r.lines, std::vector<std::string>{
                         "picture p.png: 7 floors cut on the floor grid, 1 diamond with no "
                         "opaque pixel left out; " +
                         std::to_string(holes) +
                         " transparent pixels inside the floors left as holes\n"});
  const std::vector<drawn_block> blocks = draw_blocks(r.dt1, 160, 80, 0, 0);
  ASSERT_EQ(blocks.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i)
    for (int y = 0; y < 80; ++y)
      for (int x = 0; x < 160; ++x)
        ASSERT_EQ(blocks[i].pixels->line[y][x],
                  in_diamond(x, y) ? p.entry(want[i].x + x, want[i].y + y) : 0)
            << "block " << i << " at " << x << ", " << y;
}

// Two columns of a wall picture, standing on the base line: tilerip rips
// the new blocks back into an upper wall sheet whose bottom is the picture,
// mapped.
TEST(ImportPicture, AWallRipsBackToThePicture) {
  std::mt19937 random(2);
  picture p = random_picture(320, 150, random);
  for (int x = 0; x < 320; ++x)
    for (int y = 0; y < 150; ++y) p.transparent[size_t(y) * 320 + size_t(x)] = y < x % 17;
  nearest_colour nearest(game.eight);
  import_request request;
  request.kind = picture_kind::wall;
  request.orientation = 2;
  request.main_index = 4;
  request.sub_index = 1;
  request.frame_rarity = 1;
  request.nearest = &nearest;
  const import_result r = import_picture("w.png", bytes_of(p.png()), game, request);
  ASSERT_EQ(r.problem, "");
  EXPECT_EQ(r.blocks.size(), 2u);
  EXPECT_EQ(r.lines[0], "picture w.png: 2 walls of 150 pixels standing on the base line, "
                        "orientation 2\n");

  dt1_model model;
  model.file = r.dt1;
  load_dt1(model, 0);
  ASSERT_EQ(model.blocks.size(), 2u);
  for (const loaded_block& b : model.blocks) {
    EXPECT_EQ(b.header.direction, 1);
    EXPECT_EQ(b.header.orientation, 2);
    EXPECT_EQ(b.header.main_index, 4);
    EXPECT_EQ(b.header.height, -192);
  }
  extraction ripped;
  extract(model, "w", ripped);
  const image8* wu = ripped.sheets[sheet_wu].get();
  ASSERT_TRUE(wu);
  ASSERT_EQ(wu->w, 320);
  ASSERT_EQ(wu->h, 224);
  for (int y = 0; y < wu->h; ++y)
    for (int x = 0; x < 320; ++x)
      ASSERT_EQ(wu->line[y][x], y < 74 ? 0 : p.entry(x, y - 74)) << x << ", " << y;
}

// Nothing is imported from a picture that cannot make blocks, with why.
TEST(ImportPicture, Refusals) {
  const auto indexed = [](int w, int h, int colour) {
    bitmap_ptr b = filled_sheet(w, h, colour);
    return png_bytes(b.get(), png_colours_from_bytes(palette));
  };
  bitmap_ptr small = filled_sheet(160, 80, 9);
  const std::string pcx = pcx_bytes(small.get());
  const struct {
    const char* name;
    picture_kind kind;
    int32_t orientation;
    std::string file;
    std::string problem;
  } cases[] = {
      {"a floor picture too small", picture_kind::floor, 0, indexed(159, 200, 9),
       "picture p.png is 159 x 200 pixels: a floor picture holds at least one diamond of the "
       "floor grid, 160 x 80"},
      {"nothing opaque", picture_kind::floor, 0, indexed(400, 200, 0),
       "picture p.png: no diamond of the floor grid holds an opaque pixel"},
      {"a wall not 160 wide", picture_kind::wall, 1, indexed(200, 96, 9),
       "picture p.png is 200 pixels wide: a wall picture is 160 pixels wide, or a multiple of "
       "160, one block a column"},
      {"a wall too tall", picture_kind::wall, 1, indexed(160, 32769, 9),
       "picture p.png is 32769 pixels tall, more than the 32768 a wall block can hold"},
      {"a floor's orientation", picture_kind::wall, 0, indexed(160, 96, 9),
       "orientation 0 is no wall's that stands on its base line: a wall picture takes 1 to 14"},
      {"a roof's", picture_kind::wall, 15, indexed(160, 96, 9),
       "orientation 15 is no wall's that stands on its base line: a wall picture takes 1 to 14"},
      {"a lower wall's", picture_kind::wall, 16, indexed(160, 96, 9),
       "orientation 16 is no wall's that stands on its base line: a wall picture takes 1 to 14"},
      {"a 24-bit PCX", picture_kind::floor, 0, pcx.substr(0, 65) + char(3) + pcx.substr(66),
       "picture p.png is not a 256 color image: a 24-bit PCX; save it as 8-bit indexed or as PNG"},
      {"no picture", picture_kind::floor, 0, "hello",
       "picture p.png could not be loaded: neither a PNG nor a PCX file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    import_request request;
    request.kind = c.kind;
    request.orientation = c.orientation;
    const import_result r = import_picture("p.png", bytes_of(c.file), game, request);
    EXPECT_EQ(r.problem, c.problem);
    EXPECT_TRUE(r.dt1.empty());
    EXPECT_TRUE(r.blocks.empty());
  }
  // The tallest wall a block holds is taken.
  import_request tallest;
  tallest.kind = picture_kind::wall;
  tallest.orientation = 1;
  const import_result r = import_picture("p.png", bytes_of(indexed(160, 32768, 9)), game, tallest);
  ASSERT_EQ(r.problem, "");
  dt1_model model;
  model.file = r.dt1;
  load_dt1(model, 0);
  ASSERT_EQ(model.blocks.size(), 1u);
  EXPECT_EQ(model.blocks[0].header.height, -32800);
}
