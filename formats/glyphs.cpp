/*
 * Draws text left to right in fixed-size glyph cells, clipping each cell to the image; characters
 * outside the font use missing_glyph.
 */
#include "glyphs.h"

#include <algorithm>

void draw_text(image8* image, const std::string& text, int x, int y, uint8_t colour) {
  const int top = std::max(0, -y), bottom = std::min(glyph_size, image->h - y);
  for (const char ch : text) {
    const int c = static_cast<unsigned char>(ch);
    const uint8_t* glyph =
        glyphs[c >= first_glyph && c < first_glyph + glyph_count ? c - first_glyph
                                                                 : missing_glyph - first_glyph];
    const int left = std::max(0, -x), right = std::min(glyph_size, image->w - x);
    for (int r = top; r < bottom; ++r) {
      uint8_t* row = image->line[y + r];
      for (int k = left; k < right; ++k)
        if (glyph[r] >> (7 - k) & 1) row[x + k] = colour;
    }
    x += glyph_size;
  }
}
