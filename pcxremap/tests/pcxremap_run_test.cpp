// The program as a user runs it: in a folder of its own, on real PCX files.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "pcxremap_run.h"

namespace {

TEST(pcxremap_run, remaps_pixels_and_keeps_the_image_palette) {
  temp_dir dir;
  // Nine values cycle over make_pcx's 7 x 5 image, so pixel i holds i % 9.
  const std::vector<int> before = {0, 1, 2, 3, 4, 5, 6, 7, 8};
  write_file(dir / "x.pcx", make_pcx(before));
  const std::vector<int> palette_before = load_image(dir / "x.pcx").palette;

  std::array<int, 256> map = identity_map();
  map[0] = 9;     // colour 0 stays 0 whatever the map says
  map[1] = -1;    // nearest: 100, not 0 although 0 matches exactly
  map[2] = 300;   // low 8 bits: 44
  map[3] = -200;  // magnitude
  map[5] = 7;     // chains are not followed
  map[7] = 9;
  map[8] = -1;    // nearest: 6, whose own pixels keep going to 6
  write_file(dir / "colormap.txt", colormap_text(map));
  // Unlisted entries keep the file's 255 bytes. For colour 1 at (10,10,10), indices 0, 1 and 8 are
  // not candidates. Index 100 differs by 2 in blue, a distance of 112, against 23956 for index 6.
  // Colour 8, which is black, is nearest to 6, at a distance of 76.
  write_file(dir / "game.dat", palette_file({{0, 10, 10, 10},
                                             {1, 10, 10, 10},
                                             {100, 12, 10, 10},
                                             {8, 0, 0, 0},
                                             {6, 0, 0, 1}}));

  // The program runs in dir with paths relative to it.
  const run_result r = run_program(program, {"x.pcx", "game.dat"}, dir.path());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  // Entry i is what pixel value i becomes, in the order of before.
  const std::vector<int> expected = {0, 100, 44, 200, 4, 7, 6, 9, 6};
  const image_contents after = load_image(dir / "x.pcx");
  ASSERT_EQ(after.pixels.size(), 35u);
  for (size_t i = 0; i < after.pixels.size(); ++i)
    EXPECT_EQ(after.pixels[i], expected[i % expected.size()]) << i;
  // Only the pixels change; the image's palette is written back as it was.
  EXPECT_EQ(after.palette, palette_before);
  // No temporary or backup file is left beside the image.
  EXPECT_EQ(list_dir(dir.path()),
            (std::vector<std::string>{"colormap.txt", "game.dat", "x.pcx"}));
}

// Palette bytes that the library's 6-bit palette cannot hold come back as
// they were.
TEST(pcxremap_run, keeps_every_bit_of_the_image_palette) {
  temp_dir dir;
  std::string image = make_pcx({0, 1, 2, 3});
  // The last 768 bytes of a 256-colour PCX hold its palette; here they are overwritten with i * 7
  // + 3 cut to a byte.
  for (size_t i = 0; i < 768; ++i) image[image.size() - 768 + i] = char(i * 7 + 3);
  write_file(dir / "x.pcx", image);
  write_file(dir / "colormap.txt", colormap_text(identity_map()));
  write_file(dir / "game.dat", std::string(768, '\0'));
  EXPECT_EQ(run_program(program, {"x.pcx", "game.dat"}, dir.path()).status, 0);
  const std::string after = read_file(dir / "x.pcx");
  // The file holds at least the 768 palette bytes plus one before them, so the substr below stays
  // in range.
  ASSERT_GE(after.size(), 769u);
  EXPECT_EQ(after.substr(after.size() - 768), image.substr(image.size() - 768));
}

TEST(pcxremap_run, colormap_is_taken_from_the_current_folder) {
  temp_dir dir;
  make_dir(dir / "art");
  write_file(dir / "art/x.pcx", make_pcx({1}));
  // The image, a colour map and the palette lie in art, while the program runs in dir.
  std::array<int, 256> here = identity_map(), beside = identity_map();
  here[1] = 20;
  beside[1] = 30;
  write_file(dir / "art/colormap.txt", colormap_text(beside));
  write_file(dir / "art/game.dat", std::string(768, '\0'));

  // Only art/colormap.txt exists, and the program does not look there.
  const run_result missing =
      run_program(program, {"art/x.pcx", "art/game.dat"}, dir.path());
  EXPECT_EQ(missing.status, 4);
  EXPECT_EQ(missing.out, "can't open colormap.txt\n");

  write_file(dir / "colormap.txt", colormap_text(here));
  EXPECT_EQ(run_program(program, {"art/x.pcx", "art/game.dat"}, dir.path()).status, 0);
  // make_pcx({1}) fills all 35 pixels with 1, which here maps to 20; the value 30 from beside is
  // never read.
  EXPECT_EQ(load_image(dir / "art/x.pcx").pixels, std::vector<int>(35, 20));
}

TEST(pcxremap_run, a_short_palette_file_is_accepted) {
  temp_dir dir;
  write_file(dir / "x.pcx", make_pcx({200, 1}));
  std::array<int, 256> map = identity_map();
  map[200] = -1;
  write_file(dir / "colormap.txt", colormap_text(map));
  // Colours 0 and 1 are black, the rest lie past the end: colour 200 is
  // nearest to colour 2, which is missing too, rather than to black.
  write_file(dir / "game.dat", std::string(6, '\0'));
  const run_result r = run_program(program, {"x.pcx", "game.dat"}, dir.path());
  EXPECT_EQ(r.status, 0);
  const image_contents after = load_image(dir / "x.pcx");
  ASSERT_FALSE(after.pixels.empty());
  // Colour 200 reads as -1 in every channel. Colour 2 matches it at a distance of 0 and is the
  // lowest such candidate, while black colour 1 lies at 254.
  EXPECT_EQ(after.pixels[0], 2);
  EXPECT_EQ(after.pixels[1], 1);
}

// Every failure leaves the image as it was and nothing new beside it.
TEST(pcxremap_run, failures_leave_the_image_untouched) {
  const std::string good_map = colormap_text(identity_map());
  const std::string good_palette(768, '\0');
  struct test_case {
    const char* name;
    std::vector<std::string> args;
    std::string image;  // none when empty
    std::string map;    // none when empty
    std::string palette;
    int status;
    std::string out;
  };
  // A 40 x 30 image, which fits the widths and heights in the expected messages.
  const std::string pcx = make_pcx({0, 1, 2, 3, 4, 5}, 40, 30);
  const std::string usage =
      "syntaxe : " + program +
      " <image.pcx> <palette.dat>\n\n   Note : <palette.dat> is a Diablo II palette\n";
  // The status follows the stage that fails: 1 for the arguments, 2 for an image that can't be
  // read, 3 for one not of 256 colours, 4 and 5 for a colour map or palette that can't be opened,
  // and 6 for a bad colour map. The last two cases show that colormap.txt is opened and parsed
  // before the palette is opened.
  const test_case cases[] = {
      {"no arguments", {}, pcx, good_map, good_palette, 1, usage},
      {"one argument", {"x.pcx"}, pcx, good_map, good_palette, 1, usage},
      {"three arguments", {"x.pcx", "p.dat", "p.dat"}, pcx, good_map, good_palette, 1, usage},
      {"missing image", {"y.pcx", "p.dat"}, pcx, good_map, good_palette, 2,
       "can't open y.pcx\n"},
      {"not an image", {"x.pcx", "p.dat"}, "hello, world\n", good_map, good_palette, 2,
       "can't open x.pcx\nx.pcx: neither a PNG nor a PCX file\n"},
      {"cut header", {"x.pcx", "p.dat"}, pcx.substr(0, 13), good_map, good_palette, 2,
       "can't open x.pcx\nx.pcx: shorter than a pcx header (13 bytes)\n"},
      {"reversed window", {"x.pcx", "p.dat"}, with_u16(pcx, 4, 41), good_map, good_palette, 2,
       "can't open x.pcx\nx.pcx: the window runs backwards (xmin 41, xmax 39)\n"},
      {"height 65536", {"x.pcx", "p.dat"}, with_u16(with_u16(pcx, 6, 0), 10, 65535), good_map,
       good_palette, 2, "can't open x.pcx\nx.pcx: 40 x 65536 pixels, more than 65535 a side\n"},
      {"rows shorter than the width", {"x.pcx", "p.dat"}, with_u16(pcx, 66, 20), good_map,
       good_palette, 2, "can't open x.pcx\nx.pcx: rows of 20 bytes, fewer than its width of 40 pixels\n"},
      {"2 gigapixels in 128 bytes", {"x.pcx", "p.dat"}, giant_pcx_header(), good_map, good_palette, 2,
       "can't open x.pcx\nx.pcx: 65535 x 32767 pixels need at least 68188127 bytes of pixel "
       "data, the file holds 0\n"},
      {"16 colours", {"x.pcx", "p.dat"}, with_u16(pcx, 2, 0x0401), good_map, good_palette, 3,
       "x.pcx is not a 256 color image\n"},
      {"24-bit image", {"x.pcx", "p.dat"}, make_24_bit_pcx(), good_map, good_palette, 3,
       "x.pcx is not a 256 color image\n"},
      {"no colormap nor palette", {"x.pcx", "p.dat"}, pcx, "", "", 4,
       "can't open colormap.txt\n"},
      {"no palette", {"x.pcx", "p.dat"}, pcx, good_map, "", 5, "can't open p.dat\n"},
      {"short colormap", {"x.pcx", "p.dat"}, pcx, "1 2 3\n", good_palette, 6,
       "colormap.txt holds 3 values, 256 needed\n"},
      {"bad colormap value, no palette", {"x.pcx", "p.dat"}, pcx, "1 2 three\n", "", 6,
       "bad value for colour 2 in colormap.txt\n"},
  };
  for (const test_case& c : cases) {
    SCOPED_TRACE(c.name);
    temp_dir dir;
    write_file(dir / "x.pcx", c.image);
    // An empty map or palette means no file at all, not an empty file.
    if (!c.map.empty()) write_file(dir / "colormap.txt", c.map);
    if (!c.palette.empty()) write_file(dir / "p.dat", c.palette);
    // The folder is listed before the run, so any leftover file, temporary or not, fails the check
    // below.
    const std::vector<std::string> files_before = list_dir(dir.path());
    const run_result r = run_program(program, c.args, dir.path());
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, c.out);
    // Messages go to out only; err stays empty in every case.
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(read_file(dir / "x.pcx"), c.image);
    EXPECT_EQ(list_dir(dir.path()), files_before);
  }
}

// A header that claims gigapixels costs nothing before it is refused.
TEST(pcxremap_run, a_giant_header_costs_nothing) {
  // The header alone claims 65535 x 32767 pixels, about two billion bytes. The bounds of 64 MiB
  // and 10 seconds show that nothing near that size is allocated before the file is refused.
  temp_dir dir;
  write_file(dir / "x.pcx", giant_pcx_header());
  write_file(dir / "colormap.txt", colormap_text(identity_map()));
  write_file(dir / "p.dat", std::string(768, '\0'));
  const run_result r = run_program(program, {"x.pcx", "p.dat"}, dir.path());
  EXPECT_EQ(r.status, 2);
  EXPECT_LT(r.max_rss_kb, 64 * 1024);
  EXPECT_LT(r.seconds, 10.0);
  EXPECT_EQ(read_file(dir / "x.pcx"), giant_pcx_header());
}

// A PNG is remapped like a PCX and stays a PNG: its palette and tRNS as
// they were, with black entries added for new indices past its palette.
TEST(pcxremap_run, a_png_stays_a_png_with_its_colours) {
  temp_dir dir;
  bitmap_ptr b = make_sheet(9, 4);
  // Nine columns and four rows hold values cycling from 0 to 5; 36 is a multiple of 6, so pixel i
  // holds i % 6.
  for (int i = 0; i < 36; ++i) b->line[i / 9][i % 9] = uint8_t(i % 6);
  const png_colours colours = some_png_colours(6, {0, 128, 255, 7});
  write_file(dir / "x.png", png_bytes(b.get(), colours));
  std::array<int, 256> map = identity_map();
  map[1] = 2;
  map[5] = 40;  // past the image's 6 colours
  write_file(dir / "colormap.txt", colormap_text(map));
  write_file(dir / "game.dat", std::string(768, '\0'));

  const run_result r = run_program(program, {"x.png", "game.dat"}, dir.path());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  const std::string file = read_file(dir / "x.png");
  palette6 pal;
  png_colours after;
  const loaded_image image = decode_png(reinterpret_cast<const uint8_t*>(file.data()),
                                        file.size(), pal, &after);
  ASSERT_TRUE(image.bitmap) << image.reason;
  // Values 1 and 5 are changed by the map, and the rest are kept.
  const int expected[6] = {0, 2, 2, 3, 4, 40};
  for (int i = 0; i < 36; ++i) EXPECT_EQ(image.bitmap->line[i / 9][i % 9], expected[i % 6]) << i;
  // Index 40 is now in use, so the palette grows to 41 entries: the first 6 as before and entry 40
  // black.
  ASSERT_EQ(after.entries.size(), 41u);
  const std::vector<std::array<uint8_t, 3>> kept(after.entries.begin(), after.entries.begin() + 6);
  EXPECT_EQ(kept, colours.entries);
  EXPECT_EQ(after.entries[40], (std::array<uint8_t, 3>{0, 0, 0}));
  EXPECT_EQ(after.alpha, colours.alpha);
}

// Pixels sent just past a PNG's palette, or to 255, have entries: the saved
// palette reaches the highest index used, the entries before it as they
// were, the transparency as it was.
TEST(pcxremap_run, a_png_palette_reaches_the_highest_index) {
  bitmap_ptr b = make_sheet(6, 2);
  for (int x = 0; x < 6; ++x) b->line[0][x] = b->line[1][x] = uint8_t(x);
  const png_colours colours = some_png_colours(6, {0, 128});
  const std::string image = png_bytes(b.get(), colours);
  // 6 is just past the six-entry palette and 255 is the highest index, so PLTE must then hold 7 or
  // 256 entries.
  for (int highest : {6, 255}) {
    SCOPED_TRACE(highest);
    temp_dir dir;
    write_file(dir / "x.png", image);
    std::array<int, 256> map = identity_map();
    map[5] = highest;
    write_file(dir / "colormap.txt", colormap_text(map));
    write_file(dir / "game.dat", std::string(768, '\0'));
    EXPECT_EQ(run_program(program, {"x.png", "game.dat"}, dir.path()).status, 0);
    const std::string file = read_file(dir / "x.png");
    const std::string plte = png_chunk_data(file, "PLTE");
    EXPECT_EQ(plte.size(), 3 * size_t(highest + 1));
    // The first 18 bytes are the six original entries.
    EXPECT_EQ(plte.substr(0, 18), png_chunk_data(image, "PLTE"));
    EXPECT_EQ(png_chunk_data(file, "tRNS"), png_chunk_data(image, "tRNS"));
  }
}

// PNGs that can't take the new indices or can't be read are left as they
// were, with the status of their fault.
TEST(pcxremap_run, pngs_that_are_refused) {
  // Each hostile case names the fault its file should produce and, for an unreadable file, the
  // reason printed after the file name.
  std::vector<hostile_png> cases = hostile_pngs();
  cases.push_back({"4 bits", read_file(std::string(PNG_FIXTURES) + "/pil-4bit.png"),
                   image_fault::not_256_colours, ""});
  for (const hostile_png& c : cases) {
    SCOPED_TRACE(c.name);
    temp_dir dir;
    write_file(dir / "x.png", c.file);
    write_file(dir / "colormap.txt", colormap_text(identity_map()));
    write_file(dir / "game.dat", std::string(768, '\0'));
    const run_result r = run_program(program, {"x.png", "game.dat"}, dir.path());
    // A PNG with too few bits per pixel is refused as not of 256 colours, with status 3; any other
    // fault counts as an image that can't be opened, with status 2.
    if (c.fault == image_fault::not_256_colours) {
      EXPECT_EQ(r.status, 3);
      EXPECT_EQ(r.out, "x.png is not a 256 color image\n");
    } else {
      EXPECT_EQ(r.status, 2);
      EXPECT_EQ(r.out, "can't open x.png\nx.png: " + c.reason + "\n");
    }
    EXPECT_EQ(read_file(dir / "x.png"), c.file);
    // Three files remain: the image, colormap.txt and game.dat, with nothing added.
    EXPECT_EQ(list_dir(dir.path()).size(), 3u);
  }
}

// Text chunks never stop a PNG: one of fewer than 8 bits is still refused
// as one that can't take the new indices, an 8-bit one is remapped with its
// colours as they were, and ten thousand of them cost little.
TEST(pcxremap_run, pngs_with_text_chunks) {
  // A 32 x 16 sheet of colour 0 with one pixel of colour 1. With the identity map, its pixels must
  // come back unchanged.
  bitmap_ptr b = make_sheet(32, 16);
  b->line[3][5] = 1;
  const png_colours colours = some_png_colours(2, {0, 200});
  const std::string sheet = png_bytes(b.get(), colours);
  const std::string text = png_text("Comment", "drawn by hand");
  std::string many;
  // Ten thousand small text chunks, placed before IEND, bound the time and memory that many chunks
  // may cost.
  for (int i = 0; i < 10000; ++i) many += png_text("Comment", std::to_string(i));
  const std::string pillow = std::string(PNG_FIXTURES) + "/pil-";
  // The 1-bit and 2-bit files get a text chunk before IDAT and must still be refused with status
  // 3, left untouched.
  const struct {
    const char* name;
    std::string file;
    int status;
  } cases[] = {
      {"1 bit", png_with_chunks(read_file(pillow + "1bit.png"), "IDAT", text), 3},
      {"2 bits", png_with_chunks(read_file(pillow + "2bit.png"), "IDAT", text), 3},
      {"8 bits", png_with_chunks(sheet, "IDAT", text), 0},
      {"10 000 text chunks", png_with_chunks(sheet, "IEND", many), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    temp_dir dir;
    write_file(dir / "x.png", c.file);
    write_file(dir / "colormap.txt", colormap_text(identity_map()));
    write_file(dir / "game.dat", std::string(768, '\0'));
    const run_result r = run_program(program, {"x.png", "game.dat"}, dir.path());
    EXPECT_EQ(r.status, c.status) << r.out;
    // The bounds of 64 MiB and 10 seconds hold for refused and remapped files alike.
    EXPECT_LT(r.max_rss_kb, 64 * 1024);
    EXPECT_LT(r.seconds, 10.0);
    const std::string file = read_file(dir / "x.png");
    if (c.status != 0) {
      EXPECT_EQ(r.out, "x.png is not a 256 color image\n");
      EXPECT_EQ(file, c.file);
      continue;
    }
    palette6 pal;
    png_colours after;
    const loaded_image image = decode_png(reinterpret_cast<const uint8_t*>(file.data()),
                                          file.size(), pal, &after);
    EXPECT_TRUE(image.bitmap) << image.reason;
    // Without a bitmap, the comparisons below would dereference a null pointer.
    if (!image.bitmap) continue;
    EXPECT_EQ(bitmap_pixels(image.bitmap.get()), bitmap_pixels(b.get()));
    EXPECT_EQ(after.entries, colours.entries);
    EXPECT_EQ(after.alpha, colours.alpha);
  }
}

}  // namespace
