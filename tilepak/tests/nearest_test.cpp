// Colours the game palette lacks, moved to the nearest entry: checked
// against the tests' own OKLab on sheets shaped like the game's, with some
// pixels repainted in colours of no entry. These run in every build, so the
// page, Windows and Linux are held to the same bytes.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <map>
#include <random>
#include <set>

#include "block_builders.h"
#include "colour_fixtures.h"
#include "compile_table.h"
#include "dt1_loader.h"
#include "fatal.h"
#include "fixtures.h"
#include "reference_oklab.h"
#include "sheet_files.h"
#include "subtile.h"

namespace {

palette_bytes sample_palette_bytes() {
  const std::string file = read_file(std::string(SAMPLE_DIR) + "/palette.dat");
  palette_bytes bytes{};
  std::copy(file.begin(), file.begin() + palette_file_size, bytes.begin());
  return bytes;
}

// Floors of noisy diamonds, some holed, and walls of bricks with ragged
// tops, as tilerip lays them out: seven static and two animated floors,
// three upper and two lower walls. Shades are entries no other one shares.
struct painted_set {
  std::array<bitmap_ptr, sheet_kinds> sheets;
  std::vector<block_row> rows;
};

painted_set paint_set(const palette_bytes& palette, std::mt19937& random) {
  std::vector<int> shades;
  for (int i = 1; i < 256 && shades.size() < 60; i += 3) {
    bool own = true;
    for (int j = 1; j < 256; ++j)
      own = own && (j == i || colour_of(palette, j) != colour_of(palette, i));
    if (own) shades.push_back(i);
  }
  const auto shade = [&] { return shades[random() % shades.size()]; };
  painted_set set;
  set.sheets = {filled_sheet(320, 80), filled_sheet(800, 160), filled_sheet(480, 224),
                filled_sheet(320, 192)};
  const auto floor = [&](int kind, int x0, int y0) {
    for (const floor_position& p : floor_positions) {
      const bool holed = random() % 4 == 0;
      for (int r = 0; r < diamond_height; ++r)
        for (int j = 0; j < diamond_rows[size_t(r)].width; ++j)
          if (!holed || random() % 3 != 0)
            set.sheets[size_t(kind)]->line[y0 + p.y + r][x0 + p.x + diamond_rows[size_t(r)].x_offset + j] =
                uint8_t(shade());
    }
    set.rows.push_back(table_row(int32_t(set.rows.size()), sheet_codes[size_t(kind)], x0, y0));
  };
  for (int i = 0; i < 7; ++i) floor(sheet_fs, i % 5 * 160, i / 5 * 80);
  for (int i = 0; i < 2; ++i) floor(sheet_fa, i * 160, 0);
  const auto wall = [&](int kind, int x0, int top, int bottom) {
    for (int x = 8; x < 152; ++x)
      for (int y = top + int(random() % 6); y < bottom; ++y)
        set.sheets[size_t(kind)]->line[y][x0 + x] = uint8_t((y - top) % 16 < 2 ? shades[0] : shade());
    set.rows.push_back(table_row(int32_t(set.rows.size()), sheet_codes[size_t(kind)], x0));
  };
  for (int i = 0; i < 3; ++i) wall(sheet_wu, i * 160, 224 - 96 - 48 * i, 224);
  for (int i = 0; i < 2; ++i) wall(sheet_wd, i * 160, 96, 160 + 32 * i);
  return set;
}

// Pixels of another colour, by y and x, with the colour painted.
using repainted = std::map<std::pair<int, int>, rgb>;

// n opaque pixels of each sheet in colours of no entry, even at 6 bits,
// drawn from a pool of `colours`; pure black among them.
std::array<repainted, sheet_kinds> repaint(const painted_set& set, const palette_bytes& palette,
                                           std::mt19937& random, int n, int colours) {
  std::vector<rgb> pool = {{0, 0, 0}};
  while (int(pool.size()) < colours) {
    const rgb c{uint8_t(random()), uint8_t(random()), uint8_t(random())};
    bool held = false;
    for (int j = 0; j < 256; ++j) held = held || six_bits(colour_of(palette, j)) == six_bits(c);
    if (!held) pool.push_back(c);
  }
  std::array<repainted, sheet_kinds> out;
  for (int k = 0; k < sheet_kinds; ++k) {
    const image8* b = set.sheets[size_t(k)].get();
    while (int(out[size_t(k)].size()) < n) {
      const int x = int(random() % uint32_t(b->w)), y = int(random() % uint32_t(b->h));
      if (b->line[y][x] != 0) out[size_t(k)][{y, x}] = pool[random() % pool.size()];
    }
  }
  return out;
}

std::string rgba_sheet(const image8* b, const repainted& moved, const palette_bytes& palette) {
  return raw_png(b->w, b->h, 6, 8, false, [&](int x, int y, int c) {
    const int i = b->line[y][x];
    if (c == 3) return i == 0 ? 0 : 255;
    const auto m = moved.find({y, x});
    return int(m != moved.end() ? m->second[size_t(c)] : colour_of(palette, i)[size_t(c)]);
  });
}

// A PCX whose palette a program rebuilt: the repainted colours take entries
// the sheet did not use, written at 8 bits in the file's palette.
std::string rebuilt_pcx(const image8* original, const repainted& moved,
                        const palette_bytes& palette) {
  bitmap_ptr b = filled_sheet(original->w, original->h);
  for (int y = 0; y < b->h; ++y)
    std::copy(original->line[y], original->line[y] + b->w, b->line[y]);
  std::array<bool, 256> used{};
  for (int y = 0; y < b->h; ++y)
    for (int x = 0; x < b->w; ++x) used[b->line[y][x]] = true;
  std::array<rgb, 256> eight{};
  for (int i = 0; i < 256; ++i) eight[size_t(i)] = colour_of(palette, i);
  std::map<rgb, int> entry_of;
  int next = 1;
  for (const auto& [at, c] : moved) {
    if (!entry_of.count(c)) {
      while (used[size_t(next)]) ++next;
      entry_of[c] = next;
      eight[size_t(next++)] = c;
    }
    b->line[at.first][at.second] = uint8_t(entry_of[c]);
  }
  palette6 pal;
  palette_from_bytes(palette.data(), palette.size(), pal);
  for (int i = 1; i < 256; ++i) {
    const rgb s = six_bits(eight[size_t(i)]);
    pal[i] = {s[0], s[1], s[2]};
  }
  byte_buffer file = encode_pcx(b.get(), pal);
  for (size_t i = 1; i < 256; ++i)
    for (size_t k = 0; k < 3; ++k) file[file.size() - 768 + 3 * i + k] = eight[i][k];
  return std::string(file.begin(), file.end());
}

std::string tilerip_png(const image8* b, const palette_bytes& palette) {
  return png_bytes(b, png_colours_from_bytes(palette));
}

struct packed_set {
  std::string dt1, out;
};

packed_set pack(const temp_dir& dir, const std::vector<block_row>& rows, const game_palette& game,
                nearest_colour* nearest, bool dither = false) {
  sheet_files sheets(split_table_path(dir / "x.txt"), &game, nearest, dither);
  memory_dt1_output dt1;
  testing::internal::CaptureStdout();
  try {
    compile_table(table_text_of(rows), "x.txt", sheets, dt1);
  } catch (const fatal_error& e) {
    testing::internal::GetCapturedStdout();
    return {"", e.what()};
  }
  return {std::string(dt1.bytes.begin(), dt1.bytes.end()), testing::internal::GetCapturedStdout()};
}

std::string counted(size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

// Each repainted pixel packs as the entry the tests' own OKLab chooses,
// byte for byte, and each sheet says how many pixels of how many colours
// moved and the largest difference; without -nearest the same sheets are
// refused at their first repainted pixel.
TEST(Nearest, PacksTheEntryAnIndependentOklabChooses) {
  const struct {
    const char* name;
    palette_bytes palette;
    bool pcx;
  } cases[] = {{"game-shaped, RGBA", game_shaped_palette_bytes(), false},
               {"game-shaped, PCX with its palette rebuilt", game_shaped_palette_bytes(), true},
               {"sample, with twins, RGBA", sample_palette_bytes(), false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::mt19937 random(11);
    const painted_set set = paint_set(c.palette, random);
    const std::array<repainted, sheet_kinds> moved = repaint(set, c.palette, random, 60, 40);
    const game_palette game = make_game_palette("p.dat", c.palette);
    const reference_palette reference(c.palette);

    temp_dir want_dir, got_dir;
    std::array<std::string, sheet_kinds> lines;
    for (int k = 0; k < sheet_kinds; ++k) {
      const image8* b = set.sheets[size_t(k)].get();
      const std::string stem = std::string("x-") + sheet_codes[size_t(k)];
      write_file(got_dir / (stem + (c.pcx ? ".pcx" : ".png")),
                 c.pcx ? rebuilt_pcx(b, moved[size_t(k)], c.palette)
                       : rgba_sheet(b, moved[size_t(k)], c.palette));
      bitmap_ptr want = filled_sheet(b->w, b->h);
      std::map<rgb, int> colours;
      double largest = -1;
      rgb from{};
      int to = 0;
      for (int y = 0; y < b->h; ++y)
        for (int x = 0; x < b->w; ++x) {
          want->line[y][x] = b->line[y][x];
          const auto m = moved[size_t(k)].find({y, x});
          if (m == moved[size_t(k)].end()) continue;
          const int entry = reference.nearest(m->second);
          want->line[y][x] = uint8_t(entry);
          colours[m->second] = entry;
        }
      for (const auto& [colour, entry] : colours) {
        const double d = reference.distance(colour, entry);
        if (d > largest) largest = d, from = colour, to = entry;
      }
      write_file(want_dir / (stem + ".png"), tilerip_png(want.get(), c.palette));
      lines[size_t(k)] = "sheet " + (got_dir / stem) + (c.pcx ? ".pcx" : ".png") + ": " +
               counted(moved[size_t(k)].size(), "pixel", "pixels") + " of " +
               counted(colours.size(), "colour", "colours") +
               " moved to the nearest entry of palette p.dat; the largest difference, " +
               reference_percent(largest) + "% of black to white, is " + colour_text(from) +
               " to entry " + std::to_string(to) + " " + colour_text(game.eight[size_t(to)]) +
               "\n";
    }
    const packed_set want = pack(want_dir, set.rows, game, nullptr);
    ASSERT_GT(want.dt1.size(), 276u) << want.out;
    nearest_colour nearest(game.eight);
    const packed_set got = pack(got_dir, set.rows, game, &nearest);
    EXPECT_TRUE(got.dt1 == want.dt1) << got.out;
    // Each sheet's line, in the order the rows first name the sheets.
    std::string moved_lines;
    for (size_t at = 0, end; (end = got.out.find('\n', at)) != std::string::npos; at = end + 1)
      if (got.out.find(" moved to the nearest entry ", at) < end)
        moved_lines += got.out.substr(at, end + 1 - at);
    EXPECT_EQ(moved_lines, lines[sheet_fs] + lines[sheet_fa] + lines[sheet_wu] + lines[sheet_wd]);

    const packed_set refused = pack(got_dir, set.rows, game, nullptr);
    EXPECT_EQ(refused.dt1, "");
    const auto first = moved[sheet_fs].begin();
    EXPECT_NE(refused.out.find("x-fs." + std::string(c.pcx ? "pcx" : "png") + ": the pixel at " +
                               std::to_string(first->first.second) + ", " +
                               std::to_string(first->first.first) + " is colour " +
                               colour_text(first->second) + ", which is "),
              std::string::npos)
        << refused.out;
  }
}

namespace {

// Block i's sub-tile headers and data.
std::string block_area(const std::string& dt1, size_t i) {
  const byte_source src{reinterpret_cast<const uint8_t*>(dt1.data()), int64_t(dt1.size())};
  const block_header h = decode_block_header(src, dt1_header_size + int64_t(i) * block_header_size);
  return dt1.substr(size_t(h.subtiles_offset), size_t(h.subtiles_length));
}

// A floor sheet of `floors` slots whose diamonds are one colour, with a
// hole and a few pixels of an entry's own colour.
bitmap_ptr flat_floors(int floors, int shade) {
  bitmap_ptr b = filled_sheet(160 * floors, 80);
  for (int f = 0; f < floors; ++f)
    for (const floor_position& p : floor_positions)
      for (int r = 0; r < diamond_height; ++r)
        for (int j = 0; j < diamond_rows[size_t(r)].width; ++j)
          b->line[p.y + r][f * 160 + p.x + diamond_rows[size_t(r)].x_offset + j] = uint8_t(shade);
  return b;
}

}  // namespace

// Under the nearest colour's rules alpha 1 to 127 is transparent and 128
// to 254 opaque; without them a partly transparent pixel is refused.
TEST(Nearest, PartlyTransparentPixels) {
  const palette_bytes palette = game_shaped_palette_bytes();
  const game_palette game = make_game_palette("p.dat", palette);
  const rgb entry_9 = game.eight[9];
  bitmap_ptr fs = flat_floors(1, 9);
  for (const int alpha : {1, 127, 128, 254}) {
    for (const bool indexed : {false, true}) {
      SCOPED_TRACE(std::to_string(alpha) + (indexed ? ", indexed" : ", RGBA"));
      temp_dir dir;
      if (indexed) {
        png_colours colours = png_colours_from_bytes(palette);
        colours.alpha.assign(10, 255);
        colours.alpha[0] = 0;
        colours.alpha[9] = uint8_t(alpha);
        bitmap_ptr b = flat_floors(1, 8);
        b->line[40][80] = 9;
        write_file(dir / "x-fs.png", png_bytes(b.get(), colours));
      } else {
        write_file(dir / "x-fs.png", raw_png(160, 80, 6, 8, false, [&](int x, int y, int c) {
          const bool here = x == 80 && y == 40;
          if (c == 3) return here ? alpha : fs->line[y][x] ? 255 : 0;
          return int((here ? entry_9 : game.eight[fs->line[y][x] ? 8 : 0])[size_t(c)]);
        }));
      }
      const std::vector<block_row> rows = {table_row(0, "fs")};
      nearest_colour nearest(game.eight);
      const packed_set got = pack(dir, rows, game, &nearest);
      EXPECT_EQ(got.out.find("moved"), std::string::npos) << got.out;
      temp_dir want_dir;
      bitmap_ptr want = flat_floors(1, 8);
      want->line[40][80] = uint8_t(alpha < 128 ? 0 : 9);
      write_file(want_dir / "x-fs.png", tilerip_png(want.get(), palette));
      EXPECT_TRUE(got.dt1 == pack(want_dir, rows, game, nullptr).dt1) << got.out;
      const packed_set refused = pack(dir, rows, game, nullptr);
      EXPECT_NE(refused.out.find("the pixel at 80, 40 is colour " + colour_text(entry_9) +
                                 " at alpha " + std::to_string(alpha) + ", partly transparent"),
                std::string::npos)
          << refused.out;
    }
  }
}

// What is not about a colour the palette lacks is refused with -nearest as
// without it.
TEST(Nearest, OtherRefusalsStay) {
  const palette_bytes palette = game_shaped_palette_bytes();
  const game_palette game = make_game_palette("p.dat", palette);
  bitmap_ptr fs = flat_floors(1, 8);
  png_colours short_palette = png_colours_from_bytes(palette);
  short_palette.entries.resize(8);
  const struct {
    const char* name;
    std::string file;
    std::string refusal;
  } cases[] = {
      {"a filled background",
       raw_png(160, 80, 2, 8, false, [](int, int, int c) { return c == 0 ? 250 : 3; }),
       "x-fs.png: no pixel is transparent: the program that saved it filled the background "
       "with colour (250, 3, 3)"},
      {"a pixel past its palette", png_bytes(fs.get(), short_palette),
       "is entry 8, past the 8 entries of its palette"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    temp_dir dir;
    write_file(dir / "x-fs.png", c.file);
    nearest_colour nearest(game.eight);
    const packed_set got = pack(dir, {table_row(0, "fs")}, game, &nearest);
    EXPECT_EQ(got.dt1, "");
    EXPECT_NE(got.out.find(c.refusal), std::string::npos) << got.out;
  }
}

// Dithering spreads a pixel's error to the moved pixels of its own block
// alone: a block packs the same whatever its neighbour holds, or what lies
// in its slot outside its diamonds; its holes stay holes and pixels of an
// entry's colour keep that entry.
TEST(Nearest, DitheringStaysInEachBlock) {
  const palette_bytes palette = game_shaped_palette_bytes();
  const game_palette game = make_game_palette("p.dat", palette);
  const rgb between{120, 70, 40};
  const auto rgba = [&](const image8* b, const std::map<int, rgb>& painted) {
    return raw_png(b->w, b->h, 6, 8, false, [&](int x, int y, int c) {
      const int i = b->line[y][x];
      if (c == 3) return i == 0 ? 0 : 255;
      const auto p = painted.find(i);
      return int((p != painted.end() ? p->second : game.eight[size_t(i)])[size_t(c)]);
    });
  };
  // Shade 200 stands for the colour between entries, 201 for another one,
  // 202 for the corners outside the diamonds; 9 is an entry's own.
  const auto sheet = [&](int neighbour, bool corners) {
    bitmap_ptr b = flat_floors(2, 200);
    for (int y = 0; y < 80; ++y)
      for (int x = 0; x < 320; ++x)
        if (x >= 160 && b->line[y][x]) b->line[y][x] = uint8_t(neighbour);
        else if (x < 160 && !b->line[y][x] && corners) b->line[y][x] = 202;
    for (int y = 20; y < 60; y += 7) b->line[y][80] = 9;
    b->line[30][40] = 0;
    return b;
  };
  const std::map<int, rgb> painted = {{200, between}, {201, {20, 140, 200}}, {202, {250, 250, 250}}};
  const std::vector<block_row> rows = {table_row(0, "fs"), table_row(1, "fs", 160)};
  std::string first;
  for (const auto& [neighbour, corners] : {std::pair{200, false}, {201, false}, {9, true}}) {
    SCOPED_TRACE(std::to_string(neighbour) + (corners ? ", corners painted" : ""));
    temp_dir dir;
    bitmap_ptr b = sheet(neighbour, corners);
    write_file(dir / "x-fs.png", rgba(b.get(), painted));
    nearest_colour nearest(game.eight);
    const packed_set got = pack(dir, rows, game, &nearest, true);
    ASSERT_GT(got.dt1.size(), 276u) << got.out;
    EXPECT_NE(got.out.find(" dithered with the entries of palette p.dat; "), std::string::npos)
        << got.out;
    if (first.empty()) first = block_area(got.dt1, 0);
    EXPECT_TRUE(block_area(got.dt1, 0) == first);
    // Drawn again: the hole and the entry's own pixels are where they were.
    dt1_model model;
    model.file.assign(got.dt1.begin(), got.dt1.end());
    load_dt1(model, 10);
    bitmap_ptr drawn = filled_sheet(160, 80);
    draw_block(drawn.get(), 0, 0, model.blocks[0].subtiles);
    EXPECT_EQ(drawn->line[30][40], 0);
    for (int y = 20; y < 60; y += 7) EXPECT_EQ(drawn->line[y][80], 9) << y;
  }
}

// Over a flat colour between entries, the dithered pixels mix entries whose
// mean, in linear light, lies nearer that colour than the one entry the
// nearest colour gives; and every system dithers to the same bytes.
TEST(Nearest, DitheringMixesEntriesTheSameEverywhere) {
  const palette_bytes palette = game_shaped_palette_bytes();
  const game_palette game = make_game_palette("p.dat", palette);
  const rgb between{120, 70, 40};
  temp_dir dir;
  write_file(dir / "x-wu.png", raw_png(160, 128, 6, 8, false, [&](int, int y, int c) {
    return c == 3 ? (y < 32 ? 0 : 255) : int(between[size_t(c)]);
  }));
  const std::vector<block_row> rows = {table_row(0, "wu")};
  const auto mean_error = [&](bool dither, size_t& entries) {
    nearest_colour nearest(game.eight);
    const packed_set got = pack(dir, rows, game, &nearest, dither);
    dt1_model model;
    model.file.assign(got.dt1.begin(), got.dt1.end());
    load_dt1(model, 10);
    bitmap_ptr drawn = filled_sheet(160, 128);
    draw_block(drawn.get(), 0, 128, model.blocks[0].subtiles);
    double sum[3] = {};
    std::set<int> used;
    for (int y = 32; y < 128; ++y)
      for (int x = 0; x < 160; ++x) {
        used.insert(drawn->line[y][x]);
        for (size_t k = 0; k < 3; ++k)
          sum[k] += std::pow((game.eight[drawn->line[y][x]][k] / 255.0 + 0.055) / 1.055, 2.4);
      }
    entries = used.size();
    double error = 0;
    for (size_t k = 0; k < 3; ++k) {
      const double want = std::pow((between[k] / 255.0 + 0.055) / 1.055, 2.4);
      error += std::abs(sum[k] / (160 * 96) - want);
    }
    return error;
  };
  size_t nearest_entries = 0, dithered_entries = 0;
  const double nearest_error = mean_error(false, nearest_entries);
  const double dithered_error = mean_error(true, dithered_entries);
  EXPECT_EQ(nearest_entries, 1u);
  EXPECT_GE(dithered_entries, 2u);
  EXPECT_LT(dithered_error, nearest_error / 4);

  std::mt19937 random(5);
  const painted_set set = paint_set(palette, random);
  const std::array<repainted, sheet_kinds> moved = repaint(set, palette, random, 400, 60);
  temp_dir painted;
  for (int k = 0; k < sheet_kinds; ++k)
    write_file(painted / (std::string("x-") + sheet_codes[size_t(k)] + ".png"),
               rgba_sheet(set.sheets[size_t(k)].get(), moved[size_t(k)], palette));
  nearest_colour nearest(game.eight);
  const packed_set got = pack(painted, set.rows, game, &nearest, true);
  EXPECT_EQ(crc32(0, reinterpret_cast<const Bytef*>(got.dt1.data()), uInt(got.dt1.size())), 1657480770u)
      << got.out;
}
