// tilepak run as a user runs it, in a directory of its own.
#include <gtest/gtest.h>

#include "dt1.h"
#include "tilepak_cli.h"

TEST(TilepakCli, NoArgumentPrintsUsage) {
  temp_dir dir;
  const run_result r = tilepak(dir, {});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, banner + "syntaxe : tilepak <file.ini> [-pal <file.dat>] [-nearest] [-dither]\n");
  EXPECT_TRUE(list_dir(dir.path()).empty());
}

TEST(TilepakCli, PacksATableOfEveryKind) {
  temp_dir dir;
  make_tileset(dir, "act1");
  const run_result r = tilepak(dir, {"act1.ini", "ignored"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, banner + "5 lines were read in act1.ini\n"
                            "\n\"NEW_act1.dt1\" has been saved\ndone\n");
  EXPECT_EQ(r.err, "");
  const std::string dt1 = read_file(dir / "NEW_act1.dt1");
  const byte_source src{reinterpret_cast<const uint8_t*>(dt1.data()),
                        int64_t(dt1.size())};
  EXPECT_EQ(decode_dt1_header(src, 0).block_count, 5);
  EXPECT_EQ(decode_block_header(src, 276 + 96 * 2).subtile_count, 25);
  const block_header last = decode_block_header(src, 276 + 96 * 4);
  EXPECT_EQ(size_t(last.subtiles_offset + last.subtiles_length), dt1.size());
  // No temporary file is left beside the output.
  EXPECT_EQ(list_dir(dir.path()).size(), 6u);
}

TEST(TilepakCli, SheetsBesideTheTableOutputHere) {
  temp_dir dir;
  ASSERT_TRUE(make_dir(dir / "tiles"));
  make_tileset(dir, "tiles/act1");
  const run_result r = tilepak(dir, {"tiles/act1.ini"});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(file_exists(dir / "NEW_act1.dt1"));
  EXPECT_FALSE(file_exists(dir / "tiles/NEW_act1.dt1"));
  // The same table without extension names the same files.
  ASSERT_EQ(rename((dir / "tiles/act1.ini").c_str(), (dir / "tiles/act1").c_str()), 0);
  const std::string first = read_file(dir / "NEW_act1.dt1");
  EXPECT_EQ(tilepak(dir, {"tiles/act1"}).status, 0);
  EXPECT_EQ(read_file(dir / "NEW_act1.dt1"), first);
}

// The table is named in the message as it was given.
TEST(TilepakCli, TableWithoutBlockLines) {
  temp_dir dir;
  ASSERT_TRUE(make_dir(dir / "tiles"));
  write_file(dir / "tiles/e.txt", table_heading_line);
  const run_result r = tilepak(dir, {"tiles/e.txt"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, banner + "no block line in tiles/e.txt\n");
  EXPECT_EQ(list_dir(dir.path()).size(), 1u);
}

// Every failure ends with status 1 and leaves no output of its own, nor any
// temporary file, and an earlier output untouched.
TEST(TilepakCli, FailuresLeaveNoOutput) {
  struct failure_case {
    const char* name;
    std::string table;  // empty: no table file at all
    std::string message;
  };
  const std::string heading = table_heading_line;
  const failure_case cases[] = {
      {"missing table", "", "can't read x.ini\n"},
      {"blank table", " \n\n", "closing x.ini\n"},
      {"heading only", heading, "no block line in x.ini\n"},
      {"readme", "Sheets for act 1.\r\nPack them with the table.\r\n",
       "no block line in x.ini\n"},
      {"block number", table_text_of({table_row(1, "fs")}),
       "error in the .ini file\nblock number is not what it ought to be\n"
       "(0 instead of 1), at line 1\n"},
      {"sheet code", table_text_of({table_row(0, "wx")}),
       "error in the .ini file\nunknown pcx code (wx), at line 1\n"},
      {"long code", table_text_of({table_row(0, "abcdefghijklmnopqrstu")}),
       "error in the .ini file\npcx code of 20 characters or more "
       "(abcdefghijklmnopqrstu), at line 1\n"},
      {"missing sheet", table_text_of({table_row(0, "wd")}),
       "error in the .ini file\nsheet x-wd.pcx could not be loaded: neither it nor x-wd.png "
       "exists, at line 1\n"},
      {"short last row", heading + "0 fs 0 0 3 0 0 0 0 0 0 0 0x0 1 2",
       "error in the .ini file\nrow cut short, column 13 missing, at line 1\n"},
  };
  for (const failure_case& c : cases) {
    temp_dir dir;
    bitmap_ptr fs = filled_sheet(160, 80, 1);
    write_pcx(dir / "x-fs.pcx", fs.get());
    write_file(dir / "NEW_x.dt1", "earlier output");
    if (!c.table.empty()) write_file(dir / "x.ini", c.table);
    const run_result r = tilepak(dir, {"x.ini"});
    EXPECT_EQ(r.status, 1) << c.name;
    EXPECT_EQ(r.out, banner + c.message) << c.name;
    EXPECT_EQ(read_file(dir / "NEW_x.dt1"), "earlier output") << c.name;
    EXPECT_EQ(list_dir(dir.path()).size(), c.table.empty() ? 2u : 3u) << c.name;
  }
}

// A sheet that is not what its header claims is a table error at the first
// row that names it, found before the library allocates anything; a sheet no
// row names is never read.
TEST(TilepakCli, HostileSheets) {
  bitmap_ptr small = filled_sheet(160, 80, 1);
  const std::string good = pcx_bytes(small.get());
  const struct {
    const char* name;
    std::string sheet;
    std::string problem;
  } cases[] = {
      {"2 gigapixels in 128 bytes", giant_pcx_header(),
       "could not be loaded: 65535 x 32767 pixels need at least 68188127 bytes of pixel "
       "data, the file holds 0"},
      {"reversed window", with_u16(good, 6, 80),
       "could not be loaded: the window runs backwards (ymin 80, ymax 79)"},
      {"rows shorter than the width", with_u16(good, 66, 100),
       "could not be loaded: rows of 100 bytes, fewer than its width of 160 pixels"},
      {"24-bit", good.substr(0, 65) + char(3) + good.substr(66),
       "is not a 256 color image: a 24-bit PCX; save it as 8-bit indexed or as PNG"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    temp_dir dir;
    write_pcx(dir / "x-fs.pcx", small.get());
    write_file(dir / "x-wu.pcx", c.sheet);
    // Only fs rows: the bad sheet is never read.
    write_file(dir / "x.ini", table_text_of({table_row(0, "fs")}));
    run_result r = tilepak(dir, {"x.ini"});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_LT(r.max_rss_kb, 64 * 1024);
    // A wu row reaches it.
    write_file(dir / "x.ini", table_text_of({table_row(0, "fs"), table_row(1, "wu")}));
    r = tilepak(dir, {"x.ini"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, banner + "error in the .ini file\nsheet x-wu.pcx " + c.problem +
                         ", at line 2\n");
    EXPECT_LT(r.max_rss_kb, 64 * 1024);
    EXPECT_LT(r.seconds, 10.0);
  }
}

// A sheet is its .pcx, or its .png when there is no .pcx: the same colours
// make the same DT1 file, whatever the PNG's bit depth. Pillow writes no
// tRNS below 8 bits, so those files show nothing transparent: without a
// palette their entry 0 is refused rather than packed as transparent, and
// with one they are refused as sheets whose background was filled.
TEST(TilepakCli, PngSheetsGiveWhatPcxSheetsGive) {
  const std::string table = table_text_of({table_row(0, "fs"), table_row(1, "wu")});
  bitmap_ptr wu = filled_sheet(160, 96);
  fill_rect(wu.get(), 10, 20, 150, 95, 4);
  // The fixtures' colours: entry i is (7i mod 256, 255 - i, 31i mod 256).
  png_colours pil;
  std::string palette_file;
  for (int i = 0; i < 256; ++i) {
    pil.entries.push_back({uint8_t(i * 7 % 256), uint8_t(255 - i), uint8_t(i * 31 % 256)});
    palette_file += {char(i * 31 % 256), char(255 - i), char(i * 7 % 256)};
  }
  pil.alpha = {0};
  for (int bits : {1, 2, 4, 8}) {
    SCOPED_TRACE(bits);
    // The Pillow fixture: pixel (x, y) is (3x + 5y + y * y) modulo 2^bits.
    bitmap_ptr fs = filled_sheet(29, 13);
    for (int y = 0; y < 13; ++y)
      for (int x = 0; x < 29; ++x) fs->line[y][x] = uint8_t((3 * x + 5 * y + y * y) % (1 << bits));
    temp_dir pcx_dir, png_dir;
    write_pcx(pcx_dir / "x-fs.pcx", fs.get());
    write_pcx(pcx_dir / "x-wu.pcx", wu.get());
    write_file(png_dir / "x-fs.png",
               read_file(std::string(PNG_FIXTURES) + "/pil-" + std::to_string(bits) + "bit.png"));
    write_file(png_dir / "x-wu.png", png_bytes(wu.get(), pil));
    write_file(png_dir / "p.dat", palette_file);
    for (const temp_dir* dir : {&pcx_dir, &png_dir}) write_file(*dir / "x.ini", table);
    const std::string packed = banner + "2 lines were read in x.ini\n"
                                        "\n\"NEW_x.dt1\" has been saved\ndone\n";
    EXPECT_EQ(tilepak(pcx_dir, {"x.ini"}).out, packed);
    const std::string dt1 = read_file(pcx_dir / "NEW_x.dt1");
    EXPECT_GT(dt1.size(), 276u + 2 * 96);
    if (bits == 8) {
      EXPECT_EQ(tilepak(png_dir, {"x.ini", "-pal", "p.dat"}).out, packed);
      EXPECT_TRUE(dt1 == read_file(png_dir / "NEW_x.dt1"));
      ASSERT_EQ(std::remove((png_dir / "NEW_x.dt1").c_str()), 0);
    } else {
      EXPECT_EQ(tilepak(png_dir, {"x.ini", "-pal", "p.dat"}).out,
                banner + "error in the .ini file\nsheet x-fs.png: no pixel is transparent: the "
                         "program that saved it filled the background with colour (0, 255, 0), "
                         "as Krita's indexed export does; save the sheet again keeping its "
                         "transparent background, at line 1\n");
      EXPECT_FALSE(file_exists(png_dir / "NEW_x.dt1"));
    }

    const run_result r = tilepak(png_dir, {"x.ini"});
    if (bits == 8) {
      EXPECT_EQ(r.out, packed);
      EXPECT_TRUE(dt1 == read_file(png_dir / "NEW_x.dt1"));
    } else {
      EXPECT_EQ(r.out, banner + "error in the .ini file\nsheet x-fs.png: the pixel at 0, 0 is "
                                "entry 0, which the file shows as colour (0, 255, 0) but which "
                                "packs as transparent; name the game palette with -pal to pack "
                                "it by colour, at line 1\n");
      EXPECT_FALSE(file_exists(png_dir / "NEW_x.dt1"));
    }
  }
}

// Never a guess between two sheets, and hostile PNGs are table errors at
// the first row that names them, the earlier output untouched.
TEST(TilepakCli, PngSheetsThatAreRefused) {
  bitmap_ptr fs = filled_sheet(160, 80, 1);
  std::vector<hostile_png> cases = hostile_pngs();
  cases.push_back({"both formats", png_bytes(fs.get(), some_png_colours(4)),
                   image_fault::none, ""});
  for (const hostile_png& c : cases) {
    SCOPED_TRACE(c.name);
    temp_dir dir;
    write_file(dir / "x-fs.png", c.file);
    if (c.fault == image_fault::none) write_pcx(dir / "x-fs.pcx", fs.get());
    write_file(dir / "x.ini", table_text_of({table_row(0, "fs")}));
    write_file(dir / "NEW_x.dt1", "earlier output");
    const run_result r = tilepak(dir, {"x.ini"});
    EXPECT_EQ(r.status, 1);
    const std::string problem =
        c.fault == image_fault::none ? "sheets x-fs.pcx and x-fs.png both exist, remove one"
        : c.fault == image_fault::not_256_colours
            ? "sheet x-fs.png is not a 256 color image: " + c.reason +
                  "; name the game palette with -pal to read it by colour"
                                                  : "sheet x-fs.png could not be loaded: " + c.reason;
    EXPECT_EQ(r.out, banner + "error in the .ini file\n" + problem + ", at line 1\n");
    EXPECT_EQ(read_file(dir / "NEW_x.dt1"), "earlier output");
    EXPECT_LT(r.max_rss_kb, 64 * 1024);
  }
}

// Tokens of 10 000 characters and binary garbage end with a table error.
TEST(TilepakCli, HostileTables) {
  std::string garbage = table_heading_line;
  uint32_t state = 1;
  for (int i = 0; i < 100000; ++i) {
    state = state * 1103515245u + 12345u;
    garbage += char(state >> 24);
  }
  const std::string long_number = "0 fs " + std::string(10000, '9') + " 0";
  const std::string long_code = "0 " + std::string(10000, 'f') + " 0";
  for (const std::string& body : {garbage, long_number, long_code}) {
    temp_dir dir;
    bitmap_ptr fs = filled_sheet(160, 80, 1);
    write_pcx(dir / "x-fs.pcx", fs.get());
    write_file(dir / "x.ini", std::string(table_heading_line) + body);
    const run_result r = tilepak(dir, {"x.ini"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out.substr(banner.size(), 23), "error in the .ini file\n");
    EXPECT_LT(r.out.size(), banner.size() + 200u);
    EXPECT_FALSE(file_exists(dir / "NEW_x.dt1"));
  }
}
