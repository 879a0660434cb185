// tilerip run as a user runs it, in a directory of its own.
#include <gtest/gtest.h>

#include "tilerip_cli.h"

TEST(TileripCli, NoArgumentPrintsUsage) {
  temp_dir dir;
  const run_result r = tilerip(dir, {});
  EXPECT_EQ(r.status, 0);
  // No arguments is not a failure: status 0, with the usage line as the only output after the
  // banner.
  EXPECT_EQ(r.out, banner + "syntaxe : tilerip <file.dt1> [-pal <file.dat>] [-png]\n");
}

TEST(TileripCli, RipsWithTheDefaultPalette) {
  temp_dir dir;
  // Without -pal, the palette is read from d2pal/act1.dat under the run's directory.
  ASSERT_TRUE(make_dir(dir / "d2pal"));
  write_palette(dir / "d2pal/act1.dat");
  write_file(dir / "x.dt1", as_string(small_dt1()));
  const run_result r = tilerip(dir, {"x.dt1"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, banner +
                       "opening default palette\n   opening x.dt1\n"
                       "saving x.txt\nsaving x-fs.pcx\nsaving x-wu.pcx\ndone\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(list_dir(dir.path()),
            (std::vector<std::string>{"d2pal", "x-fs.pcx", "x-wu.pcx", "x.dt1", "x.txt"}));

  palette6 pal;
  bitmap_ptr fs = load_image_file(dir / "x-fs.pcx", pal).bitmap;
  ASSERT_TRUE(fs);
  EXPECT_EQ(fs->w, 320);
  EXPECT_EQ(fs->h, 80);
  // The sheet stores palette indices, so the pixel is compared with index 6 directly.
  EXPECT_EQ(pixel_at(fs.get(), 160 + 64 + 16, 7), 6);
  EXPECT_EQ(pal[0].r, 24);  // the background shows grey
  EXPECT_EQ(pal[0].b, 24);
  // palette6 holds 6-bit components, so each byte of the palette file is shifted right by 2; for
  // example, 35 becomes 8.
  EXPECT_EQ(pal[1].b, 21 >> 2);
  EXPECT_EQ(pal[1].g, 28 >> 2);
  EXPECT_EQ(pal[1].r, 35 >> 2);
}

TEST(TileripCli, PaletteChoice) {
  temp_dir dir;
  write_palette(dir / "p.dat");
  write_file(dir / "x.dt1", as_string(small_dt1()));
  run_result r = tilerip(dir, {"x.dt1", "-pal", "p.dat"});
  EXPECT_EQ(r.status, 0);
  // With -pal there is no "opening default palette" line. The 15 characters are "opening x.dt1\n"
  // and the first letter of the following "saving" line.
  EXPECT_EQ(r.out.substr(banner.size(), 15), "opening x.dt1\ns");

  // The option is case-sensitive; without its file it is refused.
  r = tilerip(dir, {"x.dt1", "-PAL", "p.dat"});
  // "-PAL" is not recognised, so the default palette is tried, and this directory has no d2pal
  // folder.
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, banner + "opening default palette\n   \ncan't open palette : d2pal/act1.dat\n");
  r = tilerip(dir, {"x.dt1", "-pal"});
  EXPECT_EQ(r.status, 1);
  // "-pal" is the last argument, with no file name after it.
  EXPECT_EQ(r.out, banner + "\ncan't open palette : -pal names no file\n");
}

// -png may come before or after -pal; the sheets carry every bit of the
// palette file, with colour 0 alone transparent.
TEST(TileripCli, PngSheets) {
  const std::vector<std::vector<std::string>> orders = {
      {"x.dt1", "-png", "-pal", "p.dat"}, {"x.dt1", "-pal", "p.dat", "-png"}};
  for (const auto& args : orders) {
    temp_dir dir;
    write_palette(dir / "p.dat");
    write_file(dir / "x.dt1", as_string(small_dt1()));
    const run_result r = tilerip(dir, args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, banner + "opening x.dt1\nsaving x.txt\nsaving x-fs.png\nsaving x-wu.png\ndone\n");
    EXPECT_EQ(list_dir(dir.path()),
              (std::vector<std::string>{"p.dat", "x-fs.png", "x-wu.png", "x.dt1", "x.txt"}));
    palette6 pal;
    byte_buffer file;
    png_colours colours;
    bitmap_ptr fs = load_image_file(dir / "x-fs.png", pal, file, &colours).bitmap;
    ASSERT_TRUE(fs);
    EXPECT_EQ(fs->w, 320);
    EXPECT_EQ(fs->h, 80);
    EXPECT_EQ(pixel_at(fs.get(), 160 + 64 + 16, 7), 6);
    const std::string palette = read_file(dir / "p.dat");
    ASSERT_EQ(colours.entries.size(), 256u);
    // Colour 0 is magenta, which no entry of p.dat shows, for programs that
    // drop tRNS.
    EXPECT_EQ(colours.entries[0], (std::array<uint8_t, 3>{255, 0, 255}));
    // Each PNG entry is the file's three bytes in reverse order at full 8 bits, unlike the shifted
    // PCX values.
    for (size_t i = 1; i < 256; ++i)
      EXPECT_EQ(colours.entries[i],
                (std::array<uint8_t, 3>{uint8_t(palette[3 * i + 2]), uint8_t(palette[3 * i + 1]),
                                        uint8_t(palette[3 * i])}))
          << i;
    // A tRNS list of one entry makes colour 0 fully transparent; under the PNG standard, the
    // entries past the list stay opaque.
    EXPECT_EQ(colours.alpha, (std::vector<uint8_t>{0}));
  }
}

// Every failure ends with status 1 and writes nothing.
TEST(TileripCli, FailuresWriteNothing) {
  struct failure_case {
    const char* name;
    std::vector<std::string> args;
    std::string dt1;  // empty: none
    std::string message;
  };
  byte_buffer bad = small_dt1();
  // Changing this one header byte is enough for the loader to refuse the file.
  bad[8] = 1;
  const failure_case cases[] = {
      {"missing palette", {"x.dt1", "-pal", "none.dat"}, as_string(small_dt1()),
       "\ncan't open palette : none.dat\n"},
      {"missing file", {"y.dt1", "-pal", "p.dat"}, "", "can't open y.dt1\n"},
      {"short name", {"a.dt", "-pal", "p.dat"}, "",
       "can't name the output files after a.dt: its name is 4 characters or fewer\n"},
      {"not a dt1", {"x.dt1", "-pal", "p.dat"}, as_string(bad),
       "opening x.dt1\npossibly not a dt1 file, stop\n"},
      {"empty dt1", {"x.dt1", "-pal", "p.dat"}, as_string(make_dt1({})),
       "opening x.dt1\nerror : start of blocks (276) >= size of file (276)\n"},
  };
  for (const failure_case& c : cases) {
    temp_dir dir;
    write_palette(dir / "p.dat");
    // An empty dt1 string means no input file is written at all.
    if (!c.dt1.empty()) write_file(dir / "x.dt1", c.dt1);
    const run_result r = tilerip(dir, c.args);
    EXPECT_EQ(r.status, 1) << c.name;
    EXPECT_EQ(r.out, banner + c.message) << c.name;
    // Only p.dat remains, plus x.dt1 when it was written: the run adds nothing.
    EXPECT_EQ(list_dir(dir.path()).size(), c.dt1.empty() ? 1u : 2u) << c.name;
  }
}

TEST(TileripCli, OutputNextToAPathWithSlashes) {
  temp_dir dir;
  write_palette(dir / "p.dat");
  ASSERT_TRUE(make_dir(dir / "maps"));
  write_file(dir / "maps/x.dt1.bak", as_string(small_dt1()));
  const run_result r = tilerip(dir, {"maps/x.dt1.bak", "-pal", "p.dat"});
  EXPECT_EQ(r.status, 0);
  // Dropping the last four characters of maps/x.dt1.bak gives maps/x.dt1, and the outputs are
  // written in that same folder.
  EXPECT_TRUE(file_exists(dir / "maps/x.dt1.txt"));
  EXPECT_TRUE(file_exists(dir / "maps/x.dt1-wu.pcx"));
}
