// The nearest entry of a palette in OKLab, checked against the tests' own
// OKLab and a plain search of every entry.
#include "nearest_colour.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "colour_fixtures.h"
#include "reference_oklab.h"
#include "run.h"
#include "sheet_colours.h"

namespace {

std::array<rgb, 256> colours_of(const palette_bytes& bytes) {
  std::array<rgb, 256> c;
  for (int i = 0; i < 256; ++i) c[size_t(i)] = colour_of(bytes, i);
  return c;
}

palette_bytes sample_palette_bytes() {
  const std::string file = read_file(std::string(SAMPLE_DIR) + "/palette.dat");
  palette_bytes bytes{};
  std::copy(file.begin(), file.begin() + palette_file_size, bytes.begin());
  return bytes;
}

// Colours a render might hold, pure black and white, and the entries' own.
std::vector<rgb> probe_colours(const std::array<rgb, 256>& palette) {
  std::vector<rgb> colours = {{0, 0, 0}, {255, 255, 255}, {1, 0, 0}, {0, 0, 1}, {255, 0, 255}};
  std::mt19937 random(2024);
  for (int i = 0; i < 4000; ++i)
    colours.push_back({uint8_t(random()), uint8_t(random()), uint8_t(random())});
  // Dark colours, where the game's palettes crowd.
  for (int i = 0; i < 2000; ++i)
    colours.push_back({uint8_t(random() % 48), uint8_t(random() % 48), uint8_t(random() % 48)});
  colours.insert(colours.end(), palette.begin(), palette.end());
  return colours;
}

}  // namespace

TEST(NearestColour, OklabAsPublished) {
  std::mt19937 random(7);
  for (int i = 0; i < 20000; ++i) {
    const rgb c = i < 256 ? rgb{uint8_t(i), uint8_t(i), uint8_t(i)}
                          : rgb{uint8_t(random()), uint8_t(random()), uint8_t(random())};
    const oklab got = oklab_of(c);
    const reference_lab want = reference_oklab(c);
    ASSERT_NEAR(got.l, want.l, 1e-14) << colour_text(c);
    ASSERT_NEAR(got.a, want.a, 1e-14) << colour_text(c);
    ASSERT_NEAR(got.b, want.b, 1e-14) << colour_text(c);
  }
  EXPECT_EQ(oklab_of({0, 0, 0}).l, 0);
  EXPECT_NEAR(oklab_of({255, 255, 255}).l, 1, 1e-8);
  for (int v = 0; v < 256; ++v) EXPECT_EQ(encoded_channel(linear_light(uint8_t(v))), v);
  EXPECT_EQ(encoded_channel(-0.5), 0);
  EXPECT_EQ(encoded_channel(2), 255);
}

// Both kinds of palette: the game's shape (no twins, black only at entry 0)
// and the sample's, whose black is seven entries: the lowest of them wins.
TEST(NearestColour, ChoosesAsAPlainSearchDoes) {
  for (const auto& [name, bytes] : {std::pair{"game-shaped", game_shaped_palette_bytes()},
                                    std::pair{"sample", sample_palette_bytes()}}) {
    SCOPED_TRACE(name);
    const std::array<rgb, 256> palette = colours_of(bytes);
    nearest_colour nearest(palette);
    const reference_palette reference(bytes);
    for (const rgb& c : probe_colours(palette)) {
      const int want = reference.nearest(c);
      ASSERT_EQ(nearest.search(oklab_of(c)), want) << colour_text(c);
      ASSERT_EQ(nearest.index_of(c), want) << colour_text(c);
    }
  }
  // Black in the game's palettes is entry 0's alone: the darkest other one.
  const std::array<rgb, 256> game = colours_of(game_shaped_palette_bytes());
  EXPECT_EQ(nearest_colour(game).index_of({0, 0, 0}), 1);
  EXPECT_EQ(nearest_colour(colours_of(sample_palette_bytes())).index_of({0, 0, 0}), 32);
}

// Each colour counts once until counting starts again, with its distance.
TEST(NearestColour, CountsEachColourOnce) {
  const std::array<rgb, 256> palette = colours_of(game_shaped_palette_bytes());
  const reference_palette reference(game_shaped_palette_bytes());
  nearest_colour nearest(palette);
  const rgb c{200, 10, 10};
  const nearest_colour::found first = nearest.count(c);
  EXPECT_TRUE(first.first);
  EXPECT_EQ(first.index, reference.nearest(c));
  EXPECT_NEAR(first.distance, reference.distance(c, first.index), 1e-12);
  EXPECT_FALSE(nearest.count(c).first);
  nearest.start_count();
  EXPECT_TRUE(nearest.count(c).first);
}

// A picture of over a million colours fills the remembered ones past their
// limit: they are forgotten, and every answer stays right.
TEST(NearestColour, ColoursPastTheLimitOfThoseRemembered) {
  const std::array<rgb, 256> palette = colours_of(game_shaped_palette_bytes());
  nearest_colour nearest(palette);
  std::vector<uint8_t> first((size_t(1) << 20) + (size_t(1) << 16));
  for (uint32_t k = 0; k < first.size(); ++k) {
    const rgb c{uint8_t(k >> 13), uint8_t(k >> 5), uint8_t(k << 3)};
    first[k] = nearest.index_of(c);
  }
  std::mt19937 random(3);
  for (int i = 0; i < 20000; ++i) {
    const uint32_t k = random() % first.size();
    const rgb c{uint8_t(k >> 13), uint8_t(k >> 5), uint8_t(k << 3)};
    ASSERT_EQ(nearest.index_of(c), first[k]);
    ASSERT_EQ(nearest.search(oklab_of(c)), first[k]);
  }
}

TEST(NearestColour, PercentOfBlackToWhite) {
  const struct {
    double squared;
    const char* text;
  } cases[] = {{0, "0.0"}, {1, "100.0"}, {0.0081, "9.0"}, {0.000225, "1.5"}, {0.0000009, "0.1"}};
  for (const auto& c : cases) EXPECT_EQ(percent_text(c.squared), c.text) << c.squared;
  EXPECT_EQ(percent_text(squared_distance(oklab_of({0, 0, 0}), oklab_of({255, 255, 255}))),
            "100.0");
}
