// tilepak reading sheets by the colours they show, as saved by programs
// that rebuild or drop their palettes.
#include <gtest/gtest.h>

#include <cstdlib>

#include "colour_fixtures.h"
#include "reference_oklab.h"
#include "sheet_colours.h"
#include "tilepak_cli.h"

namespace {

// The output of a run that packs one row; cases that expect a note splice it in after the banner
// and keep this tail through packed.substr(banner.size()).
const std::string packed = banner + "1 lines were read in x.ini\n"
                                    "\n\"NEW_x.dt1\" has been saved\ndone\n";

// The test palette as file bytes, written as p.dat and, for the default-palette cases, as
// d2pal/act1.dat.
std::string palette_file() {
  const palette_bytes bytes = test_palette_bytes();
  return std::string(bytes.begin(), bytes.end());
}

// A floor of game colours 70 to 133 on colour 0, as tilerip would draw it.
bitmap_ptr floor_sheet() {
  bitmap_ptr b = filled_sheet(160, 80);
  // Paints a diamond: |x - 80| * 80 + |y - 40| * 160 <= 6400 reaches x = 0 and 160 on row 40 but
  // only x = 80 on rows 0 and 80; (0, 40) gets 70 + (0 + 40) % 64 = 110, while the corner (0, 0)
  // gives 12800 and stays 0.
  for (int y = 0; y < 80; ++y)
    for (int x = 0; x < 160; ++x)
      if (std::abs(x - 80) * 80 + std::abs(y - 40) * 160 <= 80 * 80)
        b->line[y][x] = uint8_t(70 + (x / 5 + y) % 64);
  return b;
}

// Counts the pixels not of entry 0, the ones the RGBA sheets write opaque, which is the count the
// RGBA note reports.
int64_t opaque_pixels(image8* b) {
  int64_t n = 0;
  for (int y = 0; y < b->h; ++y)
    for (int x = 0; x < b->w; ++x) n += b->line[y][x] != 0;
  return n;
}

// "x, y" of the first pixel of colour c
std::string first_pixel(image8* b, int c) {
  // Rows are scanned top to bottom and each left to right, so the pixel named is the topmost, then
  // leftmost, of colour c.
  for (int y = 0; y < b->h; ++y)
    for (int x = 0; x < b->w; ++x)
      if (b->line[y][x] == c) return std::to_string(x) + ", " + std::to_string(y);
  return "none";
}

std::string pcx_as_written(image8* b) {
  // The sheet in its own numbering with the test palette attached, the form the other sheets here
  // are compared against.
  palette6 pal;
  const palette_bytes bytes = test_palette_bytes();
  palette_from_bytes(bytes.data(), bytes.size(), pal);
  const byte_buffer file = encode_pcx(b, pal);
  return std::string(file.begin(), file.end());
}

// Entry k holds game colour (k + 5) mod 256, the transparent one too.
std::string rotated_png(image8* original) {
  png_colours written = png_colours_from_bytes(test_palette_bytes()), rotated;
  // Each index is written 251 higher, wrapping at 256, so it lands on an entry holding the same
  // colour: index 70 becomes entry 65, which holds written entry (65 + 5) % 256 = 70.
  for (size_t k = 0; k < 256; ++k) rotated.entries.push_back(written.entries[(k + 5) % 256]);
  // Only entry 251, where index 0 lands, is transparent; the 252 alpha values cover entries 0 to
  // 251, and PNG takes the entries after them as opaque.
  rotated.alpha.assign(252, 255);
  rotated.alpha[251] = 0;
  bitmap_ptr b = filled_sheet(original->w, original->h);
  for (int y = 0; y < b->h; ++y)
    for (int x = 0; x < b->w; ++x) b->line[y][x] = uint8_t(original->line[y][x] + 251);
  return png_bytes(b.get(), rotated);
}

std::string rgba_png(image8* b) {
  const game_palette game = make_game_palette("", test_palette_bytes());
  // Each pixel is the game colour of its index in R, G and B, with alpha 0 for index 0 and 255
  // otherwise, so the colours are right but no index is stored.
  return raw_png(b->w, b->h, 6, 8, false, [&](int x, int y, int c) {
    const int i = b->line[y][x];
    return c == 3 ? (i == 0 ? 0 : 255) : int(game.eight[size_t(i)][size_t(c)]);
  });
}

// The DT1 of the floor sheet saved as PCX and packed without -pal: what each colour case must give
// byte for byte.
std::string baseline_dt1() {
  temp_dir dir;
  bitmap_ptr fs = floor_sheet();
  write_file(dir / "x-fs.pcx", pcx_as_written(fs.get()));
  write_file(dir / "x.ini", table_text_of({table_row(0, "fs")}));
  const run_result r = tilepak(dir, {"x.ini"});
  EXPECT_EQ(r.out, packed);
  return read_file(dir / "NEW_x.dt1");
}

}  // namespace

// Whatever the program did to the palette, the DT1 gets the colours
// painted; a renumbered sheet says so.
TEST(TilepakColours, SheetsPackTheColoursTheyShow) {
  const std::string want = baseline_dt1();
  ASSERT_GT(want.size(), 276u);
  bitmap_ptr fs = floor_sheet();
  const png_colours as_written = png_colours_from_bytes(test_palette_bytes());
  // The count is 160 * 80 = 12800, every pixel of the sheet, the transparent ones included.
  const std::string reordered =
      "sheet x-fs.png: its palette was reordered by the program that saved it; "
      "12800 pixels packed by colour\n";
  const struct {
    const char* name;
    std::string sheet;
    std::vector<std::string> args;
    bool default_palette;
    std::string note;
  } cases[] = {
      {"pcx as written", pcx_as_written(fs.get()), {"-pal", "p.dat"}, false, ""},
      {"png as written", png_bytes(fs.get(), as_written), {"-pal", "p.dat"}, false, ""},
      {"png as written, no palette", png_bytes(fs.get(), as_written), {}, false, ""},
      {"png reordered", rotated_png(fs.get()), {"-pal", "p.dat"}, false, reordered},
      {"png reordered, palette named first", rotated_png(fs.get()), {"-pal", "p.dat"}, false,
       reordered},
      {"png reordered, default palette", rotated_png(fs.get()), {}, true, reordered},
      {"rgba", rgba_png(fs.get()), {"-pal", "p.dat"}, false,
       "sheet x-fs.png: an RGBA image without a palette; " +
           std::to_string(opaque_pixels(fs.get())) + " pixels packed by colour\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    temp_dir dir;
    // A PNG file's bytes 1 to 3 are "PNG"; anything else is taken as a PCX and named to match.
    const bool pcx = c.sheet.substr(1, 3) != "PNG";
    write_file(dir / (pcx ? "x-fs.pcx" : "x-fs.png"), c.sheet);
    write_file(dir / "x.ini", table_text_of({table_row(0, "fs")}));
    write_file(dir / "p.dat", palette_file());
    // With no -pal given, the sheet can only be read by colour through d2pal/act1.dat, the palette
    // the run names when none is given.
    if (c.default_palette) {
      ASSERT_TRUE(make_dir(dir / "d2pal"));
      write_file(dir / "d2pal/act1.dat", palette_file());
    }
    std::vector<std::string> args = {"x.ini"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const run_result r = tilepak(dir, args);
    EXPECT_EQ(r.status, 0);
    // A note, when there is one, comes between the banner and the line counting the rows; an empty
    // note leaves the plain output.
    EXPECT_EQ(r.out, banner + c.note + packed.substr(banner.size()));
    EXPECT_TRUE(read_file(dir / "NEW_x.dt1") == want);
  }
}

// What cannot be known is a table error naming sheet, pixel and colour;
// nothing is written.
TEST(TilepakColours, RefusalsNameSheetPixelAndColour) {
  bitmap_ptr fs = floor_sheet();
  png_colours odd = png_colours_from_bytes(test_palette_bytes());
  // Entry 71 becomes a colour of no palette entry, so the refusal names the first pixel of index
  // 71 in scan order.
  odd.entries[71] = {1, 2, 3};
  bitmap_ptr black = floor_sheet();
  // (90, 40) lies inside the diamond, since 10 * 80 + 0 <= 6400, so it is opaque; it takes entry
  // 3, made pure black, a colour the palette holds at two entries.
  black->line[40][90] = 3;
  png_colours black_at_3 = png_colours_from_bytes(test_palette_bytes());
  black_at_3.entries[3] = {0, 0, 0};
  const struct {
    const char* name;
    std::string sheet;
    std::vector<std::string> args;
    std::string out;
  } cases[] = {
      {"a colour not in the palette", png_bytes(fs.get(), odd), {"-pal", "p.dat"},
       "error in the .ini file\nsheet x-fs.png: the pixel at " + first_pixel(fs.get(), 71) +
           " is colour (1, 2, 3), which is not in palette p.dat, at line 1\n"},
      {"a colour of several entries", png_bytes(black.get(), black_at_3), {"-pal", "p.dat"},
       "error in the .ini file\nsheet x-fs.png: the pixel at 90, 40 is colour (0, 0, 0), which "
       "is entries 32 and 64 of palette p.dat: paint it with a colour of its own, at line 1\n"},
      {"reordered, without a palette", rotated_png(fs.get()), {},
       "error in the .ini file\nsheet x-fs.png: the pixel at 0, 0 is entry 251, which the file "
       "makes transparent but which packs as colour 251; name the game palette with -pal to "
       "pack it by colour, at line 1\n"},
      {"rgba, without a palette", rgba_png(fs.get()), {},
       "error in the .ini file\nsheet x-fs.png is not a 256 color image: an RGBA PNG of 8 bits "
       "a channel, not indexed; name the game palette with -pal to read it by colour, at line "
       "1\n"},
      {"a palette that cannot be read", png_bytes(fs.get(), odd), {"-pal", "nope.dat"},
       "\ncan't open palette : nope.dat\n"},
      {"-pal last", png_bytes(fs.get(), odd), {"-pal"},
       "\ncan't open palette : -pal names no file\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    temp_dir dir;
    write_file(dir / "x-fs.png", c.sheet);
    write_file(dir / "x.ini", table_text_of({table_row(0, "fs")}));
    write_file(dir / "p.dat", palette_file());
    // The earlier output must survive the refusal, and afterwards the directory must hold only
    // these four files.
    write_file(dir / "NEW_x.dt1", "earlier output");
    std::vector<std::string> args = {"x.ini"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const run_result r = tilepak(dir, args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, banner + c.out);
    EXPECT_TRUE(read_file(dir / "NEW_x.dt1") == "earlier output");
    EXPECT_EQ(list_dir(dir.path()).size(), 4u);
  }
}

// Without a palette, indices are taken as stored, unless two sheets show
// one index in two colours.
TEST(TilepakColours, SheetsOfOneSetAgreeWithoutAPalette) {
  bitmap_ptr fs = floor_sheet();
  bitmap_ptr wu = filled_sheet(160, 96);
  fill_rect(wu.get(), 10, 20, 150, 95, 100);
  png_colours as_written = png_colours_from_bytes(test_palette_bytes());
  const std::string table = table_text_of({table_row(0, "fs"), table_row(1, "wu")});
  for (const bool agree : {true, false}) {
    SCOPED_TRACE(agree);
    temp_dir dir;
    png_colours wu_colours = as_written;
    if (!agree) wu_colours.entries[100] = {9, 9, 9};
    write_file(dir / "x-fs.pcx", pcx_as_written(fs.get()));
    write_file(dir / "x-wu.png", png_bytes(wu.get(), wu_colours));
    write_file(dir / "x.ini", table);
    const run_result r = tilepak(dir, {"x.ini"});
    if (agree) {
      EXPECT_EQ(r.status, 0) << r.out;
      continue;
    }
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, banner + "error in the .ini file\nsheet x-wu.png: it shows index 100 as "
                              "colour (9, 9, 9) and sheet x-fs.pcx as (73, 105, 130); name the "
                              "game palette with -pal to pack each sheet by colour, at line 2\n");
    EXPECT_FALSE(file_exists(dir / "NEW_x.dt1"));
  }
}

namespace {

// The floor sheet in RGBA with the pixels of one index painted in a colour
// of no entry.
std::string repainted_rgba(image8* b, int index, const rgb& c) {
  const game_palette game = make_game_palette("", test_palette_bytes());
  // Alpha is 0 for index 0 and 255 elsewhere, as in rgba_png; only the pixels of the given index
  // change colour.
  return raw_png(b->w, b->h, 6, 8, false, [&](int x, int y, int k) {
    const int i = b->line[y][x];
    if (k == 3) return i == 0 ? 0 : 255;
    return int((i == index ? c : game.eight[size_t(i)])[size_t(k)]);
  });
}

}  // namespace

// -nearest and -dither in any order after the table, with the palette named
// or the default one; a line tells what moved.
TEST(TilepakColours, NearestColourOnRequest) {
  bitmap_ptr fs = floor_sheet();
  const rgb red{200, 10, 10};
  const reference_palette reference(test_palette_bytes());
  // The entry the reference chooses for red; every pixel of index 70 in the expected sheet becomes
  // it and is counted.
  const int entry = reference.nearest(red);
  int64_t pixels = 0;
  bitmap_ptr want_sheet = floor_sheet();
  for (int y = 0; y < 80; ++y)
    for (int x = 0; x < 160; ++x)
      if (want_sheet->line[y][x] == 70) want_sheet->line[y][x] = uint8_t(entry), ++pixels;
  temp_dir want_dir;
  write_file(want_dir / "x-fs.pcx", pcx_as_written(want_sheet.get()));
  write_file(want_dir / "x.ini", table_text_of({table_row(0, "fs")}));
  // The expected DT1 comes from a PCX already holding the chosen entry, packed without -pal, so
  // the run under test must choose that same entry for every red pixel.
  ASSERT_EQ(tilepak(want_dir, {"x.ini"}).status, 0);
  const std::string want = read_file(want_dir / "NEW_x.dt1");

  const game_palette game = make_game_palette("", test_palette_bytes());
  // The line gives the difference as reference_percent of the reference distance, and the chosen
  // entry's colour in eight bits.
  const std::string moved =
      " of 1 colour moved to the nearest entry of palette p.dat; the largest difference, " +
      reference_percent(reference.distance(red, entry)) +
      "% of black to white, is (200, 10, 10) to entry " + std::to_string(entry) + " " +
      colour_text(game.eight[size_t(entry)]) + "\n";
  const struct {
    const char* name;
    std::vector<std::string> args;
    bool default_palette, dithered;
  } cases[] = {
      {"-nearest after -pal", {"-pal", "p.dat", "-nearest"}, false, false},
      {"-nearest before -pal", {"-nearest", "-pal", "p.dat"}, false, false},
      {"-nearest, the default palette", {"-nearest"}, true, false},
      {"-dither", {"-pal", "p.dat", "-dither"}, false, true},
      {"-nearest -dither", {"-dither", "-nearest", "-pal", "p.dat"}, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    temp_dir dir;
    write_file(dir / "x-fs.png", repainted_rgba(fs.get(), 70, red));
    write_file(dir / "x.ini", table_text_of({table_row(0, "fs")}));
    write_file(dir / "p.dat", palette_file());
    if (c.default_palette) {
      ASSERT_TRUE(make_dir(dir / "d2pal"));
      write_file(dir / "d2pal/act1.dat", palette_file());
    }
    std::vector<std::string> args = {"x.ini"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const run_result r = tilepak(dir, args);
    EXPECT_EQ(r.status, 0);
    const std::string rgba_line = "sheet x-fs.png: an RGBA image without a palette; " +
                                  std::to_string(opaque_pixels(fs.get())) +
                                  " pixels packed by colour\n";
    // For dithering only the opening lines of the output are checked, and the DT1 is not compared
    // with the nearest-colour one.
    if (c.dithered) {
      EXPECT_EQ(r.out.rfind(banner + rgba_line + "sheet x-fs.png: " + std::to_string(pixels) +
                                " pixels of 1 colour dithered with the entries of palette ",
                            0),
                0u)
          << r.out;
      continue;
    }
    std::string out = banner + rgba_line + "sheet x-fs.png: " + std::to_string(pixels) +
                      " pixels" + moved + packed.substr(banner.size());
    if (c.default_palette) {
      // With the default palette the same text is expected, naming the palette that was found,
      // d2pal/act1.dat.
      const std::string named = "palette p.dat", found = "palette d2pal/act1.dat";
      out.replace(out.find(named), named.size(), found);
    }
    EXPECT_EQ(r.out, out);
    EXPECT_TRUE(read_file(dir / "NEW_x.dt1") == want);
  }
}

// Without a game palette there is nothing to choose from; a sheet refused
// for what is not its colours stays refused.
TEST(TilepakColours, NearestColourRefusals) {
  bitmap_ptr fs = floor_sheet();
  const std::string pcx = pcx_as_written(fs.get());
  const struct {
    const char* name;
    std::string sheet;
    std::vector<std::string> args;
    std::string out;
  } cases[] = {
      {"no palette", repainted_rgba(fs.get(), 70, {200, 10, 10}), {"-nearest"},
       "-nearest needs the game palette to choose from: name it with -pal\n"},
      {"no palette, -dither", repainted_rgba(fs.get(), 70, {200, 10, 10}), {"-dither"},
       "-dither needs the game palette to choose from: name it with -pal\n"},
      {"a 24-bit PCX", pcx.substr(0, 65) + char(3) + pcx.substr(66),
       {"-pal", "p.dat", "-nearest"},
       "error in the .ini file\nsheet x-fs.pcx is not a 256 color image: a 24-bit PCX; save it "
       "as 8-bit indexed or as PNG, at line 1\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    temp_dir dir;
    // The 24-bit case is a PCX: byte 65 of a PCX header counts colour planes, and 3 makes it a
    // 24-bit image, refused before any colour is chosen.
    const bool png = c.sheet.substr(1, 3) == "PNG";
    write_file(dir / (png ? "x-fs.png" : "x-fs.pcx"), c.sheet);
    write_file(dir / "x.ini", table_text_of({table_row(0, "fs")}));
    write_file(dir / "p.dat", palette_file());
    std::vector<std::string> args = {"x.ini"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const run_result r = tilepak(dir, args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, banner + c.out);
    // Sheet, table and p.dat only: no output was written.
    EXPECT_EQ(list_dir(dir.path()).size(), 3u);
  }
}
