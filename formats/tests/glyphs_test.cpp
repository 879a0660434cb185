#include "glyphs.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "fixtures.h"
#include "library_env.h"
#include "library_images.h"

// Each glyph of the table is what the library's font draws for its
// character, and the font draws every one 8 points wide and high.
TEST(Glyphs, EveryGlyphIsTheLibrarysFont) {
  library_bitmap_ptr b(create_bitmap_ex(8, glyph_size, glyph_size));
  ASSERT_TRUE(b);
  EXPECT_EQ(text_height(font), glyph_size);
  for (int c = first_glyph; c < first_glyph + glyph_count; ++c) {
    SCOPED_TRACE(c);
    const char text[2] = {char(c), 0};
    EXPECT_EQ(text_length(font, text), glyph_size);
    clear_bitmap(b.get());
    textout_ex(b.get(), font, text, 0, 0, 1, -1);
    for (int y = 0; y < glyph_size; ++y)
      for (int x = 0; x < glyph_size; ++x)
        EXPECT_EQ(b->line[y][x] != 0, (glyphs[c - first_glyph][y] >> (7 - x) & 1) != 0)
            << "at " << x << ", " << y;
  }
}

// draw_text puts what textout_ex puts with no background, over pixels that
// are already there: whole strings, cut by every edge of the image or past
// it, and control characters, which both draw as '^'.
TEST(Glyphs, DrawTextAsTheLibraryDraws) {
  std::string every;
  for (int c = first_glyph; c < first_glyph + glyph_count; ++c) every += char(c);
  const std::string texts[] = {every, "bit 3  lower wall", "x.dt1: 2500 blocks", "\x01\x1f^"};
  const int w = 61, h = 19;
  const int places[][2] = {{0, 0}, {3, 5}, {-5, -3}, {-13, 12}, {50, -7}, {58, 16},
                           {-800, 2}, {61, 0}, {0, 19}, {0, -8}};
  std::mt19937 rng(7);
  for (const std::string& text : texts)
    for (const auto& [x, y] : places) {
      SCOPED_TRACE(text + " at " + std::to_string(x) + ", " + std::to_string(y));
      bitmap_ptr ours = new_image(w, h);
      for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c) ours->line[r][c] = uint8_t(rng() % 4);
      const library_bitmap_ptr theirs = library_copy(ours.get());
      draw_text(ours.get(), text, x, y, 200);
      textout_ex(theirs.get(), font, text.c_str(), x, y, 200, -1);
      const bitmap_ptr expected = image_copy(theirs.get());
      ASSERT_EQ(bitmap_pixels(ours.get()), bitmap_pixels(expected.get()));
    }
}
