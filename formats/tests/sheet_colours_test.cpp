#include "sheet_colours.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include "colour_fixtures.h"
#include "fixtures.h"
#include "reference_oklab.h"

namespace {

// Both shapes of palette: the test one has twins on purpose (0, 32 and 64
// are black, 15 is the grey of old PCX backgrounds); the game-shaped one
// has none, but 0 is its only black and 202 that grey.
const game_palette& test_game() {
  static const game_palette game = make_game_palette("test.dat", test_palette_bytes());
  return game;
}
const game_palette& game_shaped() {
  static const game_palette game = make_game_palette("game.dat", game_shaped_palette_bytes());
  return game;
}
// The game-shaped one with greys 11 to 15 at 6 bits in entries 101 to 105:
// the only 6-bit values s whose 8 bits in a PCX file, s * 255 / 63 rounded,
// are neither that quotient cut down nor s << 2 nor s << 2 | s >> 4.
const game_palette& game_with_greys() {
  static const game_palette game = [] {
    palette_bytes bytes = game_shaped_palette_bytes();
    for (int s = 11; s <= 15; ++s)
      for (int k = 0; k < 3; ++k) bytes[size_t(3 * (90 + s) + k)] = uint8_t(s << 2 | 2);
    return make_game_palette("greys.dat", bytes);
  }();
  return game;
}
const game_palette& palette_named(char which) {
  return which == 'g' ? game_shaped() : which == 'r' ? game_with_greys() : test_game();
}

rgb game_colour(int i) { return test_game().eight[size_t(i)]; }

// An 8-bit value as tilerip's PCX files hold a 6-bit one.
uint8_t pcx_eight(uint8_t six) { return uint8_t((six * 255 + 31) / 63); }
rgb pcx_eight(const rgb& six) { return {pcx_eight(six[0]), pcx_eight(six[1]), pcx_eight(six[2])}; }

// The sheet's file palette: PNG entries as given; PCX ones at 6 bits.
struct indexed_case {
  const char* name;
  char palette;  // 't' the test palette, 'g' the game-shaped one, 'r' with greys
  bool pcx;
  std::vector<rgb> entries;
  std::vector<uint8_t> alpha;
  std::vector<uint8_t> pixels;  // a row of the sheet
  std::vector<uint8_t> packed;  // empty when refused
  int64_t renumbered;
  std::string problem;
};

// tilerip's own palette: PNG at 8 bits, colour 0 magenta.
std::vector<rgb> png_as_written(const game_palette& game = test_game()) {
  std::vector<rgb> e(game.eight.begin(), game.eight.end());
  e[0] = game.png_background;
  return e;
}

std::vector<rgb> pcx_as_written(rgb background, const game_palette& game = test_game()) {
  std::vector<rgb> e(game.six.begin(), game.six.end());
  e[0] = background;
  return e;
}

// Entry k holds entry (k + shift) mod 256 of `e`, the background too.
std::vector<rgb> rotated(const std::vector<rgb>& e, int shift) {
  std::vector<rgb> r(256);
  for (int k = 0; k < 256; ++k) r[size_t(k)] = e[size_t((k + shift) % 256)];
  return r;
}
std::vector<rgb> png_rotated(int shift) { return rotated(png_as_written(), shift); }

// A PCX sheet's palette at 8 bits, as a program that converts it to PNG
// keeps it.
std::vector<rgb> as_pcx_eights(std::vector<rgb> six) {
  for (rgb& c : six) c = pcx_eight(c);
  return six;
}

template <typename Scale>
std::vector<rgb> scaled(std::vector<rgb> entries, Scale scale) {
  for (rgb& c : entries)
    for (uint8_t& v : c) v = scale(v);
  return entries;
}

std::vector<rgb> first_entries(std::vector<rgb> entries, size_t n) {
  entries.resize(n);
  return entries;
}

std::vector<rgb> with(std::vector<rgb> entries, size_t i, rgb c) {
  entries[i] = c;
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

const std::string filled =
    "no pixel is transparent: the program that saved it filled the background with colour ";
const std::string filled_end =
    ", as Krita's indexed export does; save the sheet again keeping its transparent background";

}  // namespace

TEST(SheetColours, BackgroundsNoOtherEntryShows) {
  palette_bytes bytes = test_palette_bytes();
  // Entry 15 shows grey 24 at 6 bits: the nearest free grey, lower first.
  EXPECT_EQ(pcx_background(bytes), (rgb{23, 23, 23}));
  EXPECT_EQ(png_background(bytes), (rgb{255, 0, 255}));
  EXPECT_EQ(pcx_background(game_shaped_palette_bytes()), (rgb{23, 23, 23}));
  EXPECT_EQ(png_background(game_shaped_palette_bytes()), (rgb{255, 0, 255}));
  // Greys 23 and 25 taken too; then magenta, or only its 6 bits: the
  // background is then in the nearest 6-bit cell that no entry has, as near
  // magenta as that cell goes.
  auto put = [&](int i, rgb c) {
    bytes[size_t(3 * i)] = c[2];
    bytes[size_t(3 * i + 1)] = c[1];
    bytes[size_t(3 * i + 2)] = c[0];
  };
  put(1, {92, 92, 92});
  put(2, {101, 101, 101});
  put(3, {253, 1, 254});
  EXPECT_EQ(pcx_background(bytes), (rgb{22, 22, 22}));
  EXPECT_EQ(png_background(bytes), (rgb{251, 0, 255}));
  put(3, {255, 0, 255});
  EXPECT_EQ(png_background(bytes), (rgb{251, 0, 255}));
  // Entry 0 is not a colour a pixel can show, so it never counts.
  put(0, {251, 0, 255});
  EXPECT_EQ(png_background(bytes), (rgb{251, 0, 255}));
  // Every grey taken: the nearest free colour.
  for (int g = 0; g < 64; ++g) put(100 + g, {uint8_t(g << 2), uint8_t(g << 2), uint8_t(g << 2)});
  EXPECT_EQ(pcx_background(bytes), (rgb{23, 24, 24}));
  // Magenta's whole corner taken at 6 bits: still a free colour, within 6
  // steps of it at 6 bits.
  for (int i = 0; i < 255; ++i)
    put(1 + i, {uint8_t(255 - 4 * (i % 7)), uint8_t(4 * (i / 7 % 7)), uint8_t(255 - 4 * (i / 49))});
  const rgb free = png_background(bytes);
  EXPECT_GE(free[0], 255 - 4 * 6 - 3);
  EXPECT_LE(free[1], 4 * 6 + 3);
  EXPECT_GE(free[2], 255 - 4 * 6 - 3);
  for (int i = 1; i < 256; ++i) EXPECT_NE(six_bits(colour_of(bytes, i)), six_bits(free));
}

TEST(SheetColours, IndexedSheetsReadByColour) {
  const game_palette& g = game_shaped();
  const rgb grey{24, 24, 24}, new_grey{23, 23, 23};
  std::vector<rgb> pcx_moved_grey = pcx_as_written(new_grey);
  std::swap(pcx_moved_grey[0], pcx_moved_grey[7]);
  std::vector<rgb> pcx_odd_0 = pcx_as_written(rgb{1, 2, 3});
  std::vector<rgb> pcx_grey_at_7 = pcx_as_written(new_grey);
  pcx_grey_at_7[7] = grey;
  std::vector<uint8_t> rotated_alpha(252, 255);
  rotated_alpha[251] = 0;
  const std::vector<rgb> old_png = with(png_as_written(), 0, {0, 0, 0});
  const std::vector<rgb> png_black_at_3 = with(png_as_written(), 3, {0, 0, 0});
  const std::vector<rgb> png_odd_colour = with(png_as_written(), 9, {1, 2, 3});
  // The game-shaped palette's sheets, rebuilt: the background and the
  // entries moved five places.
  const std::vector<rgb> g_png = png_as_written(g), g_png_moved = rotated(g_png, 5);
  const std::vector<rgb> g_pcx = pcx_as_written(new_grey, g),
                         g_pcx_moved = rotated(g_pcx, 5),
                         g_old_pcx_moved = rotated(pcx_as_written(grey, g), 5);
  // A PCX sheet converted to PNG: its 8-bit palette, no tRNS.
  const std::vector<rgb> g_from_pcx = rotated(as_pcx_eights(g_pcx), 5),
                         g_from_old_pcx = rotated(as_pcx_eights(pcx_as_written(grey, g)), 5);
  // A PNG sheet converted to PCX: the PCX holds the 8-bit colours, read at 6.
  std::vector<rgb> g_pcx_from_png = rotated(g_png, 5);
  for (rgb& c : g_pcx_from_png) c = six_bits(c);
  const std::vector<rgb> greys_from_pcx =
      rotated(as_pcx_eights(pcx_as_written(new_grey, game_with_greys())), 5);
  const std::string black_is_0 =
      "is colour (0, 0, 0), which is colour 0 of palette game.dat, transparent in the game: "
      "paint it with a colour of the palette, such as entry 1 (5, 5, 5), the darkest, or make "
      "it transparent";
  const std::vector<indexed_case> cases = {
      // As tilerip writes them, old and new: nothing changes.
      {"png as written", 't', false, png_as_written(), {0}, {0, 1, 37, 255}, {0, 1, 37, 255}, 0, ""},
      {"old png, black colour 0", 't', false, old_png, {0}, {0, 37}, {0, 37}, 0, ""},
      {"pcx, old grey", 't', true, pcx_as_written(grey), {}, {0, 1, 37}, {0, 1, 37}, 0, ""},
      {"pcx, new grey", 't', true, pcx_as_written(new_grey), {}, {0, 1, 37}, {0, 1, 37}, 0, ""},
      {"game: png as written", 'g', false, g_png, {0}, {0, 1, 202, 255}, {0, 1, 202, 255}, 0, ""},
      {"game: pcx as written", 'g', true, g_pcx, {}, {0, 202, 255}, {0, 202, 255}, 0, ""},
      {"game: old pcx", 'g', true, pcx_as_written(grey, g), {}, {0, 202}, {0, 202}, 0, ""},
      // An index whose colour another entry shares packs as itself.
      {"black where the game has it", 't', false, png_as_written(), {0}, {0, 32, 64}, {0, 32, 64}, 0, ""},
      {"grey where the game has it", 't', true, pcx_as_written(grey), {}, {15, 0}, {15, 0}, 0, ""},
      // Reordered palettes, the background moved with them.
      {"png rotated", 't', false, png_rotated(5), rotated_alpha, {251, 32, 0, 11}, {0, 37, 5, 16}, 4,
       ""},
      {"png rotated, no tRNS: magenta is colour 0", 't', false, png_rotated(5), {},
       {251, 11, 251}, {0, 16, 0}, 3, ""},
      {"pcx, background moved to 7", 't', true, pcx_moved_grey, {}, {7, 0, 9}, {0, 7, 9}, 2, ""},
      {"game: png rebuilt", 'g', false, g_png_moved, rotated_alpha, {251, 197, 32, 0},
       {0, 202, 37, 5}, 4, ""},
      // A rebuilt PCX that shows today's background: grey 24 is entry 202.
      {"game: pcx rebuilt, grey 24 painted", 'g', true, g_pcx_moved, {}, {251, 197, 2},
       {0, 202, 7}, 3, ""},
      // Converted between the formats: each one's background is known in
      // the other, and a PNG of a PCX's colours is read at 6 bits.
      {"game: pcx converted to png", 'g', false, g_from_pcx, {}, {251, 197, 32, 250},
       {0, 202, 37, 255}, 4, ""},
      {"game: png converted to pcx", 'g', true, g_pcx_from_png, {}, {251, 197, 32},
       {0, 202, 37}, 3, ""},
      // Other programs write a 6-bit value s as s << 2, or with its top
      // bits repeated below.
      {"game: pcx converted to png, times 4", 'g', false, scaled(g_from_pcx, [](uint8_t v) {
         return uint8_t(v & ~3);
       }), {}, {251, 197, 32}, {0, 202, 37}, 3, ""},
      {"game: pcx converted to png, bits repeated", 'g', false, scaled(g_from_pcx, [](uint8_t v) {
         return uint8_t((v & ~3) | v >> 6);
       }), {}, {251, 197, 32}, {0, 202, 37}, 3, ""},
      {"greys 11 to 15: pcx converted to png", 'r', false, greys_from_pcx, {},
       {251, 96, 97, 98, 99, 100, 32}, {0, 101, 102, 103, 104, 105, 37}, 7, ""},
      {"test: pcx converted to png", 't', false, rotated(as_pcx_eights(pcx_as_written(new_grey)), 5),
       {}, {251, 10, 32}, {0, 15, 37}, 3, ""},
      // What cannot be known is refused, naming the first such pixel.
      {"a colour the game lacks", 't', false, png_odd_colour, {0}, {0, 9, 9},
       {}, 0, "the pixel at 1, 0 is colour (1, 2, 3), which is not in palette test.dat"},
      {"black at an index the game gives another colour", 't', false, png_black_at_3, {0},
       {0, 3}, {}, 0,
       "the pixel at 1, 0 is colour (0, 0, 0), which is entries 32 and 64 of palette test.dat: "
       "paint it with a colour of its own"},
      {"game: black painted, palette rebuilt", 'g', false, with(g_png_moved, 9, {0, 0, 0}),
       rotated_alpha, {251, 32, 9}, {}, 0, "the pixel at 2, 0 " + black_is_0},
      {"game: black painted in a pcx", 'g', true, with(g_pcx_moved, 9, {0, 0, 0}), {},
       {251, 9}, {}, 0, "the pixel at 1, 0 " + black_is_0},
      {"pcx, colour 0 in a colour the game lacks", 't', true, pcx_odd_0, {}, {0, 1}, {}, 0,
       filled + "(4, 8, 12)" + filled_end},
      {"partly transparent", 't', false, png_as_written(), {0, 128}, {0, 1}, {}, 0,
       "the pixel at 1, 0 is colour (24, 8, 128) at alpha 128, partly transparent: a pixel is "
       "either opaque or fully transparent"},
      {"past the palette's end", 't', false, first_entries(png_as_written(), 4), {0}, {0, 3, 4}, {}, 0, "the pixel at 2, 0 is entry 4, past the 4 entries of its palette"},
      // A PNG whose colours are the game's at 8 bits is not read at 6.
      {"game: a colour only at 6 bits", 'g', false, with(g_png_moved, 9, pcx_eight(g.six[37])),
       rotated_alpha, {251, 32, 9}, {}, 0,
       "the pixel at 2, 0 is colour " + colour_text(pcx_eight(g.six[37])) +
           ", which is not in palette game.dat"},
      // Nothing transparent: the background was filled, or is the grey of
      // an earlier version's PCX, which the palette's grey 24 shares.
      {"game: background filled white", 'g', false, g_png_moved, {}, {250, 32}, {}, 0,
       filled + "(255, 255, 255)" + filled_end},
      {"as written, nothing transparent", 't', false, png_as_written(), {0}, {37, 1}, {}, 0,
       filled + colour_text(game_colour(37)) + filled_end},
      {"old png without tRNS", 't', false, old_png, {}, {0, 37}, {}, 0,
       filled + "(0, 0, 0)" + filled_end},
      {"old grey at an index the game gives another colour", 't', true, pcx_grey_at_7, {},
       {7, 1}, {}, 0,
       "the pixel at 0, 0 is colour (97, 97, 97), which is the background and entry 15 of "
       "palette test.dat: rip the DT1 file again for a background of its own colour"},
      {"game: old pcx rebuilt", 'g', true, g_old_pcx_moved, {}, {251, 197, 32}, {}, 0,
       "the pixel at 0, 0 is colour (97, 97, 97), which is the background and entry 202 of "
       "palette game.dat: rip the DT1 file again for a background of its own colour"},
      {"game: old pcx converted to png", 'g', false, g_from_old_pcx, {}, {251, 197, 32}, {}, 0,
       "the pixel at 0, 0 is colour (97, 97, 97), which is the background and entry 202 of "
       "palette game.dat: rip the DT1 file again for a background of its own colour"},
  };
  for (const indexed_case& c : cases) {
    SCOPED_TRACE(c.name);
    bitmap_ptr owner;
    image8* b = row_sheet(c.pixels, owner);
    const colour_reading r = read_by_colour(b, palette_of(c), palette_named(c.palette));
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

truecolour_sheet read_png(const std::string& png, const game_palette& game = test_game()) {
  return read_truecolour_png(reinterpret_cast<const uint8_t*>(png.data()), png.size(), game);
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
  // The test pictures with one pixel changed, on either palette; the
  // background transparent, or magenta where `flat`.
  auto with_pixel = [](const game_palette& game, int px, int py, rgb colour, int alpha,
                       bool flat = false) {
    return [=, &game](int x, int y, int c) {
      if (x == px && y == py) return c == 3 ? alpha : int(colour[size_t(c)]);
      if ((x + y) % 5 == 0) return c == 3 ? (flat ? 255 : 0) : flat ? (c == 1 ? 0 : 255) : 0;
      return c == 3 ? 255 : int(game.eight[size_t(picture_index(x, y))][size_t(c)]);
    };
  };
  const game_palette& t = test_game();
  const game_palette& g = game_shaped();
  const std::string black_is_0 =
      "is colour (0, 0, 0), which is colour 0 of palette game.dat, transparent in the game: "
      "paint it with a colour of the palette, such as entry 1 (5, 5, 5), the darkest, or make "
      "it transparent";
  const std::string partly =
      ", partly transparent: a pixel is either opaque or fully transparent";
  const struct {
    const char* name;
    const game_palette& game;
    std::string png;
    std::string problem;
  } cases[] = {
      {"not a game colour", t, raw_png(9, 7, 6, 8, false, with_pixel(t, 4, 6, {1, 2, 3}, 255)),
       "the pixel at 4, 6 is colour (1, 2, 3), which is not in palette test.dat"},
      {"black: two entries", t, raw_png(9, 7, 6, 8, false, with_pixel(t, 8, 1, black, 255)),
       "the pixel at 8, 1 is colour (0, 0, 0), which is entries 32 and 64 of palette test.dat: "
       "paint it with a colour of its own"},
      // Black is the game's colour 0 alone: never a hole, on any background.
      {"game: black, RGBA", g, raw_png(9, 7, 6, 8, false, with_pixel(g, 8, 1, black, 255)),
       "the pixel at 8, 1 " + black_is_0},
      {"game: black, RGB on magenta", g,
       raw_png(9, 7, 2, 8, false, with_pixel(g, 8, 1, black, 255, true)),
       "the pixel at 8, 1 " + black_is_0},
      {"game: black, RGB interlaced", g,
       raw_png(9, 7, 2, 8, true, with_pixel(g, 7, 2, black, 255, true)),
       "the pixel at 7, 2 " + black_is_0},
      // A pixel is opaque or fully transparent: every alpha in between is
      // refused, up to 254.
      {"alpha 7", t, raw_png(9, 7, 6, 8, false, with_pixel(t, 2, 3, {8, 8, 128}, 7)),
       "the pixel at 2, 3 is colour (8, 8, 128) at alpha 7" + partly},
      {"alpha 128", t, raw_png(9, 7, 6, 8, false, with_pixel(t, 2, 3, {8, 8, 128}, 128)),
       "the pixel at 2, 3 is colour (8, 8, 128) at alpha 128" + partly},
      {"game: alpha 200", g, raw_png(9, 7, 6, 8, false, with_pixel(g, 3, 3, g.eight[202], 200)),
       "the pixel at 3, 3 is colour (98, 98, 98) at alpha 200" + partly},
      {"alpha 254", t, raw_png(9, 7, 6, 8, false, with_pixel(t, 2, 3, {8, 8, 128}, 254)),
       "the pixel at 2, 3 is colour (8, 8, 128) at alpha 254" + partly},
      {"alpha 254 at 16 bits", t, raw_png(9, 7, 6, 16, false, [&](int x, int y, int c) {
         return with_pixel(t, 2, 3, {8, 8, 128}, 254)(x, y, c) * 257;
       }), "the pixel at 2, 3 is colour (8, 8, 128) at alpha 254" + partly},
      // A colour that only 6 bits find, among colours of 8.
      {"game: a colour of 6 bits among 8", g,
       raw_png(9, 7, 6, 8, false, with_pixel(g, 5, 5, pcx_eight(g.six[70]), 255)),
       "the pixel at 5, 5 is colour " + colour_text(pcx_eight(g.six[70])) +
           ", which is not in palette game.dat"},
      // Nothing transparent at all: a filled background.
      {"grey", t, raw_png(9, 7, 0, 8, false, [](int, int, int) { return 200; }),
       filled + "(200, 200, 200)" + filled_end},
      {"game: filled white", g, raw_png(9, 7, 2, 8, false, [&](int x, int y, int c) {
         return (x + y) % 5 == 0 ? 255 : int(g.eight[size_t(picture_index(x, y))][size_t(c)]);
       }), filled + "(255, 255, 255)" + filled_end},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const truecolour_sheet s =
        read_truecolour_png(reinterpret_cast<const uint8_t*>(c.png.data()), c.png.size(), c.game);
    ASSERT_TRUE(s.image.bitmap) << s.image.reason;
    EXPECT_EQ(s.problem, c.problem);
  }
  // A damaged file is an unreadable one, never a picture.
  std::string cut = raw_png(9, 7, 6, 8, false, with_pixel(t, 0, 0, black, 0));
  cut.resize(cut.size() - 20);
  const truecolour_sheet s = read_png(cut);
  EXPECT_FALSE(s.image.bitmap);
  EXPECT_EQ(s.image.fault, image_fault::not_readable);
  EXPECT_EQ(s.image.reason, "cut short in its last chunk");
}

// A PNG made from a PCX sheet, flattened to RGB: its colours are the
// game's at 6 bits, written at 8, and its background is the PCX's grey.
TEST(SheetColours, TrueColourFromAPcxSheet) {
  const game_palette& g = game_shaped();
  const int w = 13, h = 11;
  auto from_pcx = [&](int x, int y, int c) {
    const rgb six = (x + y) % 5 == 0 ? g.pcx_background
                    : x == 6         ? g.six[202]
                                     : g.six[size_t(picture_index(x, y))];
    return int(pcx_eight(six[size_t(c)]));
  };
  const truecolour_sheet s = read_png(raw_png(w, h, 2, 8, false, from_pcx), g);
  ASSERT_TRUE(s.image.bitmap) << s.image.reason;
  EXPECT_EQ(s.problem, "");
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      EXPECT_EQ(s.image.bitmap->line[y][x],
                (x + y) % 5 == 0 ? 0 : x == 6 ? 202 : picture_index(x, y))
          << x << ", " << y;
  // An earlier version's grey background, and no other: refused as filled.
  auto from_old_pcx = [&](int x, int y, int c) {
    return (x + y) % 5 == 0 ? 97 : from_pcx(x, y, c);
  };
  EXPECT_EQ(read_png(raw_png(w, h, 2, 8, false, from_old_pcx), g).problem,
            filled + "(97, 97, 97)" + filled_end);
}

// Under the nearest colour's rules, colours of a PCX sheet's 6 bits written
// at 8 pack by 6 bits only while the sheet may be one made from a PCX: once
// a colour shows it is not, those met before it are moved to their nearest
// entry like any colour the palette lacks, however many there were.
TEST(SheetColours, SixBitColoursOfASheetThatIsNoPcx) {
  const game_palette& g = game_shaped();
  const reference_palette reference(game_shaped_palette_bytes());
  const rgb six_bit = [&] {
    rgb c{};
    for (size_t k = 0; k < 3; ++k) c[k] = uint8_t(pcx_eight(g.six[120][k]));
    return c;
  }();
  ASSERT_NE(six_bit, g.eight[120]);
  const rgb odd{201, 33, 7};
  for (const int h : {4, 1025}) {
    SCOPED_TRACE(h);
    const int w = 1024;
    // Transparent first, then the 6-bit colour, and the odd one last.
    const std::string png = raw_png(w, h, 6, 8, false, [&](int x, int y, int c) {
      if (c == 3) return x == 0 && y == 0 ? 0 : 255;
      return int((y == h - 1 && x == w - 1 ? odd : six_bit)[size_t(c)]);
    });
    nearest_colour nearest(g.eight);
    colour_rules rules;
    rules.nearest = &nearest;
    const truecolour_sheet s =
        read_truecolour_png(reinterpret_cast<const uint8_t*>(png.data()), png.size(), g, rules);
    ASSERT_EQ(s.problem, "");
    EXPECT_EQ(s.moved.pixels, int64_t(w) * h - 1);
    EXPECT_EQ(s.moved.colours, 2);
    EXPECT_EQ(s.image.bitmap->line[h - 2][5], reference.nearest(six_bit));
    EXPECT_EQ(s.image.bitmap->line[h - 1][w - 1], reference.nearest(odd));
  }
}
