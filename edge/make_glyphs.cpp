// Prints the rows of the glyph table in formats/glyphs.h: the library's 8 x 8
// font drawn character by character, each row a byte with the leftmost point
// in the high bit. Run once; the tests compare every glyph with the font.
#include <allegro.h>

#include <cstdio>

#include "glyphs.h"
#include "library.h"

int main() {
  start_library();
  BITMAP* b = create_bitmap_ex(8, glyph_size, glyph_size);
  if (!b) return 1;
  for (int c = first_glyph; c < first_glyph + glyph_count; ++c) {
    clear_bitmap(b);
    const char text[2] = {char(c), 0};
    textout_ex(b, font, text, 0, 0, 1, -1);
    std::printf("    {");
    for (int y = 0; y < glyph_size; ++y) {
      int row = 0;
      for (int x = 0; x < glyph_size; ++x) row = row << 1 | (b->line[y][x] != 0);
      std::printf("0x%02x%s", row, y + 1 < glyph_size ? ", " : "");
    }
    if (c < 127) std::printf("},  // '%c'\n", c);
    else std::printf("},  // %d\n", c);
  }
  destroy_bitmap(b);
  return 0;
}
