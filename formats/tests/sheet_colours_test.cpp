#include "sheet_colours.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include "colour_fixtures.h"
#include "fixtures.h"

namespace {

const game_palette& test_game() {
  static const game_palette game = make_game_palette("test.dat", test_palette_bytes());
  return game;
}

rgb game_colour(int i) { return test_game().eight[size_t(i)]; }

// The sheet's file palette: PNG entries as given; PCX ones at 6 bits.
struct indexed_case {
  const char* name;
  bool pcx;
  std::vector<rgb> entries;
  std::vector<uint8_t> alpha;
  std::vector<uint8_t> pixels;  // a row of the sheet
  std::vector<uint8_t> packed;  // empty when refused
  int64_t renumbered;
  std::string problem;
};

// tilerip's own palette for the test game: PNG at 8 bits, colour 0 magenta.
std::vector<rgb> png_as_written() {
  std::vector<rgb> e;
  for (int i = 0; i < 256; ++i) e.push_back(game_colour(i));
  e[0] = {255, 0, 255};
  return e;
}

std::vector<rgb> pcx_as_written(rgb background) {
  std::vector<rgb> e;
  for (int i = 0; i < 256; ++i) e.push_back(six_bits(game_colour(i)));
  e[0] = background;
  return e;
}

// Entry k holds game colour (k + shift) mod 256; the background moves too.
std::vector<rgb> png_rotated(int shift) {
  std::vector<rgb> e = png_as_written(), r(256);
  for (int k = 0; k < 256; ++k) r[size_t(k)] = e[size_t((k + shift) % 256)];
  return r;
}

std::vector<rgb> first_entries(std::vector<rgb> entries, size_t n) {
  entries.resize(n);
  return entries;
}

image8* row_sheet(const std::vector<uint8_t>& pixels, bitmap_ptr& owner) {
  owner = filled_sheet(int(pixels.size()), 1);
  for (size_t x = 0; x < pixels.size(); ++x) owner->line[0][x] = pixels[x];
  return owner.get();
}

sheet_palette palette_of(const indexed_case& c) {
  if (!c.pcx) {
    png_colours colours;
    colours.entries = c.entries;
    colours.alpha = c.alpha;
    return png_sheet_palette(colours);
  }
  palette6 pal{};
  for (size_t i = 0; i < c.entries.size(); ++i)
    pal[i] = {c.entries[i][0], c.entries[i][1], c.entries[i][2]};
  return pcx_sheet_palette(pal, nullptr, 0);
}

}  // namespace

TEST(SheetColours, BackgroundsNoOtherEntryShows) {
  palette_bytes bytes = test_palette_bytes();
  // Entry 15 shows grey 24 at 6 bits: the nearest free grey, lower first.
  EXPECT_EQ(pcx_background(bytes), (rgb{23, 23, 23}));
  EXPECT_EQ(png_background(bytes), (rgb{255, 0, 255}));
  // Greys 23 and 25 taken too; then magenta and its neighbours.
  auto put = [&](int i, rgb c) {
    bytes[size_t(3 * i)] = c[2];
    bytes[size_t(3 * i + 1)] = c[1];
    bytes[size_t(3 * i + 2)] = c[0];
  };
  put(1, {92, 92, 92});
  put(2, {101, 101, 101});
  put(3, {255, 0, 255});
  EXPECT_EQ(pcx_background(bytes), (rgb{22, 22, 22}));
  EXPECT_EQ(png_background(bytes), (rgb{254, 0, 255}));
  // Entry 0 is not a colour a pixel can show, so it never counts.
  put(0, {254, 0, 255});
  EXPECT_EQ(png_background(bytes), (rgb{254, 0, 255}));
  // Every grey taken: the nearest free colour.
  for (int g = 0; g < 64; ++g) put(100 + g, {uint8_t(g << 2), uint8_t(g << 2), uint8_t(g << 2)});
  EXPECT_EQ(pcx_background(bytes), (rgb{23, 24, 24}));
  // Magenta's whole corner taken: still a free colour, within 6 steps.
  for (int i = 0; i < 255; ++i)
    put(1 + i, {uint8_t(255 - i % 7), uint8_t(i / 7 % 7), uint8_t(255 - i / 49)});
  const rgb free = png_background(bytes);
  EXPECT_GE(free[0], 249);
  EXPECT_LE(free[1], 6);
  EXPECT_GE(free[2], 249);
  for (int i = 1; i < 256; ++i) EXPECT_NE(colour_of(bytes, i), free);
}

TEST(SheetColours, IndexedSheetsReadByColour) {
  const rgb grey{24, 24, 24}, new_grey{23, 23, 23};
  std::vector<rgb> pcx_moved_grey = pcx_as_written(new_grey);
  std::swap(pcx_moved_grey[0], pcx_moved_grey[7]);
  std::vector<rgb> pcx_odd_0 = pcx_as_written(rgb{1, 2, 3});
  std::vector<rgb> pcx_grey_at_7 = pcx_as_written(new_grey);
  pcx_grey_at_7[7] = grey;
  std::vector<uint8_t> rotated_alpha(252, 255);
  rotated_alpha[251] = 0;
  std::vector<rgb> old_png = png_as_written();
  old_png[0] = {0, 0, 0};
  std::vector<rgb> png_black_at_3 = png_as_written();
  png_black_at_3[3] = {0, 0, 0};
  std::vector<rgb> png_odd_colour = png_as_written();
  png_odd_colour[9] = {1, 2, 3};
  const std::vector<indexed_case> cases = {
      // As tilerip writes them, old and new: nothing changes.
      {"png as written", false, png_as_written(), {0}, {0, 1, 37, 255}, {0, 1, 37, 255}, 0, ""},
      {"old png, black colour 0", false, old_png, {0}, {0, 37}, {0, 37}, 0, ""},
      {"pcx, old grey", true, pcx_as_written(grey), {}, {0, 1, 37}, {0, 1, 37}, 0, ""},
      {"pcx, new grey", true, pcx_as_written(new_grey), {}, {0, 1, 37}, {0, 1, 37}, 0, ""},
      // An index whose colour another entry shares packs as itself.
      {"black where the game has it", false, png_as_written(), {0}, {32, 64}, {32, 64}, 0, ""},
      {"grey where the game has it", true, pcx_as_written(grey), {}, {15, 0}, {15, 0}, 0, ""},
      // Reordered palettes, the background moved with them.
      {"png rotated", false, png_rotated(5), rotated_alpha, {251, 32, 0, 11}, {0, 37, 5, 16}, 4,
       ""},
      {"png rotated, no tRNS: magenta is colour 0", false, png_rotated(5), {},
       {251, 11, 251}, {0, 16, 0}, 3, ""},
      {"png, no tRNS, old black colour 0", false, old_png, {}, {0, 37}, {0, 37}, 0, ""},
      {"pcx, background moved to 7", true, pcx_moved_grey, {}, {7, 0, 9}, {0, 7, 9}, 2, ""},
      // What cannot be known is refused, naming the first such pixel.
      {"a colour the game lacks", false, png_odd_colour, {0}, {1, 9, 9},
       {}, 0, "the pixel at 1, 0 is colour (1, 2, 3), which is not in palette test.dat"},
      {"black at an index the game gives another colour", false, png_black_at_3, {0},
       {1, 3}, {}, 0,
       "the pixel at 1, 0 is colour (0, 0, 0), which is the background and entries 32 and 64 "
       "of palette test.dat: rip the DT1 file again for a background of its own colour"},
      {"old grey at an index the game gives another colour", true, pcx_grey_at_7, {},
       {7, 1}, {}, 0,
       "the pixel at 0, 0 is colour (97, 97, 97), which is the background and entry 15 of "
       "palette test.dat: rip the DT1 file again for a background of its own colour"},
      {"pcx, colour 0 in a colour the game lacks", true, pcx_odd_0, {}, {1, 0}, {}, 0,
       "the pixel at 1, 0 is colour (4, 8, 12), which is not in palette test.dat"},
      {"partly transparent", false, png_as_written(), {0, 128}, {0, 1}, {}, 0,
       "the pixel at 1, 0 is colour (24, 8, 128) at alpha 128, partly transparent: a pixel is "
       "either opaque or fully transparent"},
      {"past the palette's end", false, first_entries(png_as_written(), 4), {0}, {3, 4}, {}, 0, "the pixel at 1, 0 is entry 4, past the 4 entries of its palette"},
  };
  for (const indexed_case& c : cases) {
    SCOPED_TRACE(c.name);
    bitmap_ptr owner;
    image8* b = row_sheet(c.pixels, owner);
    const colour_reading r = read_by_colour(b, palette_of(c), test_game());
    EXPECT_EQ(r.problem, c.problem);
    if (!c.packed.empty()) {
      EXPECT_EQ(std::vector<uint8_t>(b->line[0], b->line[0] + b->w), c.packed);
      EXPECT_EQ(r.renumbered, c.renumbered);
    }
  }
}

TEST(SheetColours, PngTransparencyWithoutAPalette) {
  const struct {
    const char* name;
    std::vector<uint8_t> alpha;
    std::vector<uint8_t> pixels;
    std::string problem;
  } cases[] = {
      {"entry 0 transparent", {0}, {0, 1, 2}, ""},
      {"no tRNS, entry 0 unused", {}, {1, 2}, ""},
      {"a transparent entry unused", {0, 255, 0}, {0, 1}, ""},
      {"no tRNS, entry 0 used", {}, {1, 0},
       "the pixel at 1, 0 is entry 0, which the file shows as colour (0, 255, 0) but which "
       "packs as transparent; name the game palette with -pal to pack it by colour"},
      {"entry 2 transparent", {0, 255, 0}, {1, 2},
       "the pixel at 1, 0 is entry 2, which the file makes transparent but which packs as "
       "colour 2; name the game palette with -pal to pack it by colour"},
      {"entry 1 partly transparent", {255, 40}, {1},
       "the pixel at 0, 0 is entry 1, which the file makes partly transparent but which packs "
       "as colour 1; name the game palette with -pal to pack it by colour"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    bitmap_ptr owner;
    png_colours colours = some_png_colours(4, c.alpha);
    std::optional<used_entries> used;
    image8* sheet = row_sheet(c.pixels, owner);
    EXPECT_EQ(check_png_transparency(sheet, png_sheet_palette(colours), used), c.problem);
  }
}

namespace {

// The file with n text chunks before its end.
std::string with_text_chunks(const std::string& png, int n) {
  std::string text;
  for (int i = 0; i < n; ++i)
    put_chunk(text, "tEXt", std::string("Comment\0", 8) + std::to_string(i));
  return png.substr(0, png.size() - 12) + text + png.substr(png.size() - 12);
}

truecolour_sheet read_png(const std::string& png) {
  return read_truecolour_png(reinterpret_cast<const uint8_t*>(png.data()), png.size(),
                             test_game());
}

// Pixel (x, y) of the test pictures: game colour 65 + (x + 3y) mod 150,
// each shown by that entry alone, except where the picture is transparent.
int picture_index(int x, int y) { return 65 + (x + 3 * y) % 150; }

}  // namespace

TEST(SheetColours, TrueColourPngsReadPixelByPixel) {
  const int w = 13, h = 11;
  auto transparent_at = [](int x, int y) { return (x + y) % 5 == 0; };
  auto rgba = [&](int x, int y, int c) {
    if (c == 3) return transparent_at(x, y) ? 0 : 255;
    return int(game_colour(picture_index(x, y))[size_t(c)]);
  };
  auto rgb_flat = [&](int x, int y, int c) {
    // Flattened, the background shows tilerip's magenta.
    if (transparent_at(x, y)) return c == 1 ? 0 : 255;
    return rgba(x, y, c);
  };
  const struct {
    const char* name;
    std::string png;
    std::string kind;
  } cases[] = {
      {"RGBA", raw_png(w, h, 6, 8, false, rgba), "an RGBA"},
      {"RGBA interlaced", raw_png(w, h, 6, 8, true, rgba), "an RGBA"},
      {"RGBA at 16 bits", raw_png(w, h, 6, 16, false, [&](int x, int y, int c) {
         return rgba(x, y, c) * 257;
       }), "an RGBA"},
      {"RGB, magenta background", raw_png(w, h, 2, 8, false, rgb_flat), "an RGB"},
      {"RGBA and 1500 text chunks", with_text_chunks(raw_png(w, h, 6, 8, false, rgba), 1500),
       "an RGBA"},
      {"RGB interlaced, tRNS", raw_png(w, h, 2, 8, true, rgb_flat, std::string("\0\xff\0\0\0\xff", 6)),
       "an RGB"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const truecolour_sheet s = read_png(c.png);
    ASSERT_TRUE(s.image.bitmap) << s.image.reason;
    EXPECT_EQ(s.problem, "");
    EXPECT_EQ(s.kind, c.kind);
    int64_t opaque = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const int want = transparent_at(x, y) ? 0 : picture_index(x, y);
        EXPECT_EQ(s.image.bitmap->line[y][x], want) << x << ", " << y;
        opaque += want != 0;
      }
    // The flattened background is read by colour too.
    EXPECT_EQ(s.pixels, c.kind == "an RGB" && c.png.find("tRNS") == std::string::npos
                            ? int64_t(w) * h
                            : opaque);
  }
}

TEST(SheetColours, TrueColourPixelsThatCannotBePacked) {
  const rgb black{0, 0, 0};
  auto with_pixel = [](int px, int py, rgb colour, int alpha) {
    return [=](int x, int y, int c) {
      if (x == px && y == py) return c == 3 ? alpha : int(colour[size_t(c)]);
      return c == 3 ? 255 : int(game_colour(picture_index(x, y))[size_t(c)]);
    };
  };
  const struct {
    const char* name;
    std::string png;
    std::string problem;
  } cases[] = {
      {"not a game colour", raw_png(9, 7, 6, 8, false, with_pixel(4, 5, {1, 2, 3}, 255)),
       "the pixel at 4, 5 is colour (1, 2, 3), which is not in palette test.dat"},
      {"black: three entries", raw_png(9, 7, 6, 8, false, with_pixel(8, 0, black, 255)),
       "the pixel at 8, 0 is colour (0, 0, 0), which is the background and entries 32 and 64 "
       "of palette test.dat: paint it with a colour of its own"},
      {"partly transparent", raw_png(9, 7, 6, 8, false, with_pixel(2, 3, {8, 8, 128}, 7)),
       "the pixel at 2, 3 is colour (8, 8, 128) at alpha 7, partly transparent: a pixel is "
       "either opaque or fully transparent"},
      {"grey", raw_png(9, 7, 0, 8, false, [](int, int, int) { return 200; }),
       "the pixel at 0, 0 is colour (200, 200, 200), which is not in palette test.dat"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const truecolour_sheet s = read_png(c.png);
    ASSERT_TRUE(s.image.bitmap) << s.image.reason;
    EXPECT_EQ(s.problem, c.problem);
  }
  // A damaged file is an unreadable one, never a picture.
  std::string cut = raw_png(9, 7, 6, 8, false, with_pixel(0, 0, black, 0));
  cut.resize(cut.size() - 20);
  const truecolour_sheet s = read_png(cut);
  EXPECT_FALSE(s.image.bitmap);
  EXPECT_EQ(s.image.fault, image_fault::not_readable);
  EXPECT_EQ(s.image.reason, "cut short in its last chunk");
}
