// tileview run as a user runs it, in a directory of its own.
#include <gtest/gtest.h>
#include <spng.h>

#include <memory>

#include "laid_layout.h"
#include "run.h"
#include "subtile.h"
#include "view_fixture.h"

namespace {

const std::string banner =
    "tileview 1.0 : a dt1 tile set in one view\n"
    "=========================================\n";

run_result tileview(const temp_dir& dir, std::vector<std::string> args,
                    const run_options& options = {}) {
  return run_program(TILEVIEW_PATH, args, dir.path(), options);
}

void write_view_palette(const std::string& path) {
  const palette_bytes p = view_test_palette();
  write_file(path, std::string(p.begin(), p.end()));
}

struct png_picture {
  spng_ihdr ihdr{};
  rgba_picture pixels;
};

png_picture read_png(const std::string& path) {
  const std::string file = read_file(path);
  png_picture out;
  std::unique_ptr<spng_ctx, void (*)(spng_ctx*)> ctx(spng_ctx_new(0), spng_ctx_free);
  size_t size = 0;
  EXPECT_EQ(spng_set_png_buffer(ctx.get(), file.data(), file.size()), 0) << path;
  EXPECT_EQ(spng_get_ihdr(ctx.get(), &out.ihdr), 0) << path;
  EXPECT_EQ(spng_decoded_image_size(ctx.get(), SPNG_FMT_RGBA8, &size), 0) << path;
  out.pixels.width = out.ihdr.width;
  out.pixels.height = out.ihdr.height;
  out.pixels.bytes.resize(size);
  EXPECT_EQ(spng_decode_image(ctx.get(), out.pixels.bytes.data(), size, SPNG_FMT_RGBA8,
                              SPNG_DECODE_TRNS), 0)
      << path;
  return out;
}

byte_buffer small_set() {
  return make_dt1({with_floor_diamonds(view_block(0, 1, 0), 1),
                   with_wall_cells(view_block(1, 2, 0), -64, 0, 2, 77)});
}

}  // namespace

TEST(TileviewCli, NoArgumentPrintsUsage) {
  temp_dir dir;
  const run_result r = tileview(dir, {});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, banner +
                       "syntaxe : tileview <file.dt1> [-pal <file.dat>] [-flags] [-lay [<n>]] "
                       "[-seed <n>]\n");
}

// The default palette as tilerip finds it; the picture is clear around the
// blocks, and the whole view is what the program's own drawing gives. The
// set's close shades keep it within 256 colours, flags and all: indexed.
TEST(TileviewCli, ViewWithTheDefaultPalette) {
  for (bool flags : {false, true}) {
    temp_dir dir;
    ASSERT_TRUE(make_dir(dir / "d2pal"));
    write_view_palette(dir / "d2pal/act1.dat");
    write_file(dir / "x.dt1", as_string(small_set()));
    std::vector<std::string> args = {"x.dt1"};
    if (flags) args.push_back("-flags");
    const run_result r = tileview(dir, args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, banner + "opening default palette\n   opening x.dt1\nsaving x-view.png\ndone\n");
    EXPECT_EQ(list_dir(dir.path()), (std::vector<std::string>{"d2pal", "x-view.png", "x.dt1"}));

    const png_picture png = read_png(dir / "x-view.png");
    EXPECT_EQ(png.ihdr.bit_depth, 8);
    EXPECT_EQ(png.ihdr.color_type, SPNG_COLOR_TYPE_INDEXED);
    const dt1_model model = loaded_model(small_set());
    view_options o;
    o.flags = flags;
    o.title = "x.dt1: 2 blocks";
    const std::vector<view_page> pages = lay_out_view(model, group_blocks(model), o);
    ASSERT_EQ(pages.size(), 1u);
    const rgba_picture expected = rendered(model, pages[0]);
    EXPECT_EQ(png.pixels.width, expected.width);
    EXPECT_EQ(png.pixels.height, expected.height);
    EXPECT_TRUE(png.pixels.bytes == expected.bytes);
    EXPECT_EQ(png.pixels.at(0, 0)[3], 0);
  }
}

// Pages of at most 256 colours are indexed, the others RGBA; either way a
// viewer sees exactly the RGBA drawing.
TEST(TileviewCli, PixelsAsDrawnIndexedOrNot) {
  struct view_case {
    const char* name;
    std::string dt1;
    std::string palette;
    bool flags;
    int colour_type;
  };
  const std::string sample = read_file(SAMPLE_DIR "/sample.dt1");
  const std::string sample_palette = read_file(SAMPLE_DIR "/palette.dat");
  const palette_bytes p = view_test_palette();
  const std::string distinct(p.begin(), p.end());  // lacks white and black
  const view_case cases[] = {
      {"sample", sample, sample_palette, false, SPNG_COLOR_TYPE_INDEXED},
      {"sample, flags", sample, sample_palette, true, SPNG_COLOR_TYPE_TRUECOLOR_ALPHA},
      // With clear, white and black: 256 colours, then 257.
      {"253 colours", as_string(make_dt1(floors_of_colours(253))), distinct, false,
       SPNG_COLOR_TYPE_INDEXED},
      {"254 colours", as_string(make_dt1(floors_of_colours(254))), distinct, false,
       SPNG_COLOR_TYPE_TRUECOLOR_ALPHA},
  };
  for (const view_case& c : cases) {
    temp_dir dir;
    write_file(dir / "p.dat", c.palette);
    write_file(dir / "x.dt1", c.dt1);
    std::vector<std::string> args = {"x.dt1", "-pal", "p.dat"};
    if (c.flags) args.push_back("-flags");
    const run_result r = tileview(dir, args);
    ASSERT_EQ(r.status, 0) << c.name << "\n" << r.out;
    const png_picture png = read_png(dir / "x-view.png");
    EXPECT_EQ(png.ihdr.color_type, c.colour_type) << c.name;

    palette_bytes palette;
    std::copy(c.palette.begin(), c.palette.end(), palette.begin());
    const dt1_model model = loaded_model(byte_buffer(c.dt1.begin(), c.dt1.end()));
    view_options o;
    o.flags = c.flags;
    o.title = "x.dt1: " + std::to_string(model.blocks.size()) + " blocks";
    const std::vector<view_page> pages = lay_out_view(model, group_blocks(model), o);
    ASSERT_EQ(pages.size(), 1u) << c.name;
    const rgba_picture expected = rendered(model, pages[0], palette);
    EXPECT_EQ(png.pixels.width, expected.width) << c.name;
    EXPECT_EQ(png.pixels.height, expected.height) << c.name;
    EXPECT_TRUE(png.pixels.bytes == expected.bytes) << c.name;
  }
}

// Only '\' and ':' end a directory part, as for tilerip's outputs; -pal may
// come after -flags.
TEST(TileviewCli, OutputNamesAsTileripNamesThem) {
  temp_dir dir;
  write_view_palette(dir / "p.dat");
  ASSERT_TRUE(make_dir(dir / "maps"));
  write_file(dir / "maps/x.dt1.bak", as_string(small_set()));
  run_result r = tileview(dir, {"maps/x.dt1.bak", "-flags", "-pal", "p.dat"});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(file_exists(dir / "maps/x.dt1-view.png"));
  // One file with a backslash in its name on POSIX, maps\y.dt1 on Windows:
  // the view goes here either way.
  write_file(dir / "maps\\y.dt1", as_string(small_set()));
  r = tileview(dir, {"maps\\y.dt1", "-pal", "p.dat"});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(file_exists(dir / "y-view.png"));
}

// Every failure ends with status 1, writes nothing and leaves an earlier
// view as it was.
TEST(TileviewCli, FailuresWriteNothing) {
  struct failure_case {
    const char* name;
    std::vector<std::string> args;
    std::string dt1;
    std::string message;
  };
  byte_buffer bad = small_set();
  bad[8] = 1;
  // Blocks whose headers hold a byte of the file are read, whatever they
  // hold; the all-zero ones wholly past its end are counted.
  byte_buffer past_end = small_set();
  const int32_t backed = int32_t((past_end.size() - 276 + 95) / 96);
  put_i32_at(past_end, 268, backed + 4097);
  const std::string tall = as_string(make_dt1({with_wall_cells(view_block(1, 0, 0), -32768, 0, 1, 3)}));
  fixture_block roof = with_floor_diamonds(view_block(15, 0, 0), 1);
  roof.header.direction = 5;
  roof.header.roof_y = 32767;
  const failure_case cases[] = {
      {"missing palette", {"x.dt1", "-pal", "none.dat"}, as_string(small_set()),
       "\ncan't open palette : none.dat\n"},
      {"-pal last", {"x.dt1", "-pal"}, as_string(small_set()),
       "\ncan't open palette : -pal names no file\n"},
      {"missing file", {"y.dt1", "-pal", "p.dat"}, as_string(small_set()), "can't open y.dt1\n"},
      {"short name", {"a.dt", "-pal", "p.dat"}, as_string(small_set()),
       "can't name the output files after a.dt: its name is 4 characters or fewer\n"},
      {"not a dt1", {"x.dt1", "-pal", "p.dat"}, as_string(bad),
       "opening x.dt1\npossibly not a dt1 file, stop\n"},
      {"empty dt1", {"x.dt1", "-pal", "p.dat"}, as_string(make_dt1({})),
       "opening x.dt1\nerror : start of blocks (276) >= size of file (276)\n"},
      {"blocks past the end", {"x.dt1", "-pal", "p.dat"}, as_string(past_end),
       "opening x.dt1\nerror : " + std::to_string(backed + 4097) +
           " blocks, of which more than 4096 lie past the end of the file\n"},
      {"a wall taller than a page", {"x.dt1", "-pal", "p.dat"}, tall,
       "opening x.dt1\nblock 0 would be 160 x 32822 pixels in the view, more than a page of "
       "16384 can hold\n"},
      {"a roof raised past a page", {"x.dt1", "-pal", "p.dat", "-lay"}, as_string(make_dt1({roof})),
       "opening x.dt1\nblock 0 would be 160 x 32923 pixels in the laid picture, more than a page "
       "of 16384 can hold\n"},
      {"too many diamonds", {"x.dt1", "-pal", "p.dat", "-lay", "100"},
       [] {
         std::vector<fixture_block> floors;
         for (int g = 0; g < 7; ++g) floors.push_back(view_block(0, g, 0));
         return as_string(make_dt1(floors));
       }(),
       "opening x.dt1\nerror : 7 floor groups laid 100 x 100 are 70000 diamonds, more than 65536; "
       "lay fewer a side\n"},
  };
  for (const failure_case& c : cases) {
    temp_dir dir;
    write_view_palette(dir / "p.dat");
    write_file(dir / "x.dt1", c.dt1);
    write_file(dir / "x-view.png", "earlier");
    const run_result r = tileview(dir, c.args);
    EXPECT_EQ(r.status, 1) << c.name;
    EXPECT_EQ(r.out, banner + c.message) << c.name;
    EXPECT_EQ(list_dir(dir.path()), (std::vector<std::string>{"p.dat", "x-view.png", "x.dt1"}))
        << c.name;
    EXPECT_EQ(read_file(dir / "x-view.png"), "earlier") << c.name;
  }
}

// A folder where the picture goes: the page is written, can't be renamed
// into place, and nothing is left.
TEST(TileviewCli, CannotSave) {
  temp_dir dir;
  write_view_palette(dir / "p.dat");
  write_file(dir / "x.dt1", as_string(small_set()));
  ASSERT_TRUE(make_dir(dir / "x-view.png"));
  const run_result r = tileview(dir, {"x.dt1", "-pal", "p.dat"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, banner + "opening x.dt1\nsaving x-view.png\ncan't save x-view.png\n");
  EXPECT_EQ(list_dir(dir.path()), (std::vector<std::string>{"p.dat", "x-view.png", "x.dt1"}));
  EXPECT_EQ(list_dir(dir / "x-view.png"), std::vector<std::string>{});
}

// Rows of walls 5504 pixels tall (eight to a row) pass 16384 at the third:
// two pages, named and printed, neither past the limit.
TEST(TileviewCli, PagesPastTheLimit) {
  std::vector<fixture_block> set;
  for (int i = 0; i < 30; ++i)
    set.push_back(with_wall_cells(view_block(1, i, 0), -5504, 0, 1, uint8_t(1 + i)));
  temp_dir dir;
  write_view_palette(dir / "p.dat");
  write_file(dir / "x.dt1", as_string(make_dt1(set)));
  const run_result r = tileview(dir, {"x.dt1", "-pal", "p.dat"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, banner + "opening x.dt1\nsaving x-view-1.png\nsaving x-view-2.png\ndone\n");
  EXPECT_EQ(list_dir(dir.path()),
            (std::vector<std::string>{"p.dat", "x-view-1.png", "x-view-2.png", "x.dt1"}));
  for (const char* page : {"x-view-1.png", "x-view-2.png"}) {
    const png_picture png = read_png(dir / page);
    EXPECT_LE(png.ihdr.width, 16384u) << page;
    EXPECT_LE(png.ihdr.height, 16384u) << page;
    EXPECT_GT(png.ihdr.height, 5504u) << page;
  }
}

// 24 floor groups, each an area 1280 x 640 under its caption and its
// strip, pass 16384 pixels laid: the laid picture's pages are named as the
// view's are, beside its one.
TEST(TileviewCli, LaidPagesPastTheLimit) {
  std::vector<fixture_block> set;
  for (int g = 0; g < 24; ++g) set.push_back(view_block(0, g, 0));
  temp_dir dir;
  write_view_palette(dir / "p.dat");
  write_file(dir / "x.dt1", as_string(make_dt1(set)));
  const run_result r = tileview(dir, {"x.dt1", "-pal", "p.dat", "-lay"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, banner +
                       "opening x.dt1\nsaving x-view.png\nsaving x-laid-1.png\nsaving "
                       "x-laid-2.png\ndone\n");
  EXPECT_EQ(list_dir(dir.path()), (std::vector<std::string>{"p.dat", "x-laid-1.png", "x-laid-2.png",
                                                            "x-view.png", "x.dt1"}));
  for (const char* page : {"x-laid-1.png", "x-laid-2.png"}) {
    const png_picture png = read_png(dir / page);
    EXPECT_LE(png.ihdr.height, 16384u) << page;
    EXPECT_GT(png.ihdr.height, 640u) << page;
  }
}

// A 1 KB file that claims 2^31 - 1 blocks, sub-tiles or data bytes costs
// what tilerip pays for it: the same loader, quickly, in little memory. Such
// claims make sub-tiles of whatever bytes follow, which may spread a block
// over more than a page.
TEST(TileviewCli, HostileClaimsCostLittle) {
  const size_t first_subtile = 276 + 2 * 96;
  for (size_t field : {size_t(268), size_t(276 + 80), first_subtile + 10, size_t(276 + 72)}) {
    temp_dir dir;
    byte_buffer file = make_dt1({with_wall_cells(view_block(1, 0, 0), -32, 0, 1, 9),
                                 with_floor_diamonds(view_block(0, 0, 0), 1)});
    file.resize(std::max<size_t>(file.size(), 1024));
    put_i32_at(file, field, INT32_MAX);
    write_file(dir / "x.dt1", as_string(file));
    write_view_palette(dir / "p.dat");
    const run_result r = tileview(dir, {"x.dt1", "-pal", "p.dat", "-flags"});
    if (field == 268) {
      EXPECT_EQ(r.status, 1);
      EXPECT_NE(r.out.find("lie past the end of the file\n"), std::string::npos) << r.out;
    } else if (r.status == 1) {
      EXPECT_NE(r.out.find(" pixels in the view, more than a page of 16384 can hold\n"),
                std::string::npos)
          << field << "\n" << r.out;
    } else {
      EXPECT_EQ(r.status, 0) << field << "\n" << r.out;
    }
    EXPECT_LT(r.seconds, 5.0) << field;
#if !defined(__SANITIZE_ADDRESS__)
    EXPECT_LT(r.max_rss_kb, 64 * 1024) << field;
#endif
    ::testing::Test::RecordProperty("max_rss_kb " + std::to_string(field), int(r.max_rss_kb));
  }
}

namespace {

// Floors of three groups, one animated, and a wall: each variant's
// diamonds in colours of its own.
byte_buffer laid_set() {
  auto floor = [](int32_t main, int32_t rarity, int colour, bool animated = false) {
    return with_floor_diamonds(view_block(0, main, 0, rarity, animated), colour);
  };
  return make_dt1({floor(1, 1, 1), floor(1, 2, 30), with_wall_cells(view_block(1, 4, 0), -96, 0, 2, 240),
                   floor(2, 0, 60), floor(1, 3, 90), floor(2, 5, 120), floor(3, 1, 150, true),
                   floor(3, 0, 180, true), floor(2, 0, 210)});
}

// A block drawn alone at (0, 0) in a 160 x 80 box, as RGBA.
rgba_picture drawn_alone(const dt1_model& model, size_t block) {
  const bitmap_ptr alone = make_sheet(160, 80);
  draw_block(alone.get(), 0, 0, model.blocks[block].subtiles);
  const view_colours colours = view_colours_of(view_test_palette());
  rgba_picture pic{160, 80, {}};
  for (int y = 0; y < 80; ++y)
    for (int x = 0; x < 160; ++x) {
      const auto& c = colours[alone->line[y][x]];
      pic.bytes.insert(pic.bytes.end(), c.begin(), c.end());
    }
  return pic;
}

}  // namespace

// tileview -lay writes the laid picture beside the view. Each diamond of an
// area is one of its group's variants, pixel for pixel (a variant of weight
// 0 never, but in a group whose weights add up to 0 its first block), and
// nothing else lies in the area's box.
TEST(TileviewCli, LaidDiamondsAreTheirGroupsVariants) {
  temp_dir dir;
  write_view_palette(dir / "p.dat");
  write_file(dir / "x.dt1", as_string(laid_set()));
  const run_result r = tileview(dir, {"x.dt1", "-pal", "p.dat", "-lay", "6"});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out, banner + "opening x.dt1\nsaving x-view.png\nsaving x-laid.png\ndone\n");
  const png_picture png = read_png(dir / "x-laid.png");
  EXPECT_EQ(png.ihdr.color_type, SPNG_COLOR_TYPE_INDEXED);

  const dt1_model model = loaded_model(laid_set());
  view_options o;
  o.title = "x.dt1: 9 blocks";
  const std::vector<view_page> pages =
      lay_out_laid(model, group_blocks(model), laid_options{6, default_laid_seed}, o);
  ASSERT_EQ(pages.size(), 1u);
  const view_page& page = pages[0];
  ASSERT_EQ(png.pixels.width, page.width);
  ASSERT_EQ(png.pixels.height, page.height);
  ASSERT_EQ(page.areas.size(), 3u);
  // Every floor's diamonds draw the same points: those of block 0.
  const rgba_picture shape = drawn_alone(model, 0);
  for (const placed_area& a : page.areas) {
    SCOPED_TRACE(a.main_index);
    std::vector<size_t> group;
    int64_t weights = 0;
    for (size_t b = 0; b < model.blocks.size(); ++b) {
      const block_header& h = model.blocks[b].header;
      if (h.orientation == 0 && h.main_index == a.main_index) {
        group.push_back(b);
        weights += h.frame_rarity;
      }
    }
    std::vector<uint8_t> covered(size_t((a.box.right - a.box.left) * (a.box.bottom - a.box.top)));
    std::map<size_t, int> seen;
    for (size_t k : a.places) {
      const placed_block& place = page.blocks[k];
      size_t matched = SIZE_MAX;
      for (size_t b : group) {
        const rgba_picture alone = drawn_alone(model, b);
        bool same = true;
        for (int y = 0; y < 80 && same; ++y)
          for (int x = 0; x < 160 && same; ++x)
            if (shape.at(x, y)[3] != 0)
              same = std::equal(alone.at(x, y), alone.at(x, y) + 4,
                                png.pixels.at(place.x + x, place.y + y));
        if (same) matched = b;
      }
      ASSERT_NE(matched, SIZE_MAX) << "at " << place.x << ", " << place.y;
      ++seen[matched];
      for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 160; ++x)
          if (shape.at(x, y)[3] != 0)
            covered[size_t((place.y + y - a.box.top) * (a.box.right - a.box.left) + place.x + x -
                           a.box.left)] = 1;
    }
    for (int64_t y = a.box.top; y < a.box.bottom; ++y)
      for (int64_t x = a.box.left; x < a.box.right; ++x)
        if (!covered[size_t((y - a.box.top) * (a.box.right - a.box.left) + x - a.box.left)]) {
          ASSERT_EQ(png.pixels.at(x, y)[3], 0) << x << ", " << y;
        }
    for (const auto& [b, count] : seen) {
      const block_header& h = model.blocks[b].header;
      if (h.animated) EXPECT_EQ(h.frame_rarity, 0) << b;  // the first frame
      else if (weights > 0) EXPECT_GT(h.frame_rarity, 0) << b;
      else EXPECT_EQ(b, group.front());
    }
    if (a.main_index == 1) {
      EXPECT_EQ(seen.size(), 3u);
    }
  }
}

// The same seed gives the same bytes; the default seed is 1; another seed
// draws another picture.
TEST(TileviewCli, LaidBySeed) {
  auto laid = [](std::vector<std::string> options) {
    temp_dir dir;
    write_view_palette(dir / "p.dat");
    write_file(dir / "x.dt1", as_string(laid_set()));
    std::vector<std::string> args = {"x.dt1", "-pal", "p.dat"};
    args.insert(args.end(), options.begin(), options.end());
    const run_result r = tileview(dir, args);
    EXPECT_EQ(r.status, 0) << r.out;
    return read_file(dir / "x-laid.png");
  };
  const std::string first = laid({"-lay", "-seed", "77"});
  EXPECT_FALSE(first.empty());
  EXPECT_EQ(laid({"-seed", "77", "-lay"}), first);
  EXPECT_NE(laid({"-lay", "-seed", "78"}), first);
  EXPECT_EQ(laid({"-lay"}), laid({"-lay", "8", "-seed", "1"}));
}

// -lay's size may follow it; -seed's number must. A word that is no number
// after -lay is an option of its own. (Walls only: nothing to lay at 100.)
TEST(TileviewCli, LaidOptions) {
  const struct {
    std::vector<std::string> options;
    std::string message;  // empty: accepted
  } cases[] = {
      {{"-lay", "1"}, ""},
      {{"-lay", "-flags"}, ""},
      {{"-lay", "100", "-seed", "4294967295"}, ""},
      {{"-seed", "5"}, ""},  // no laid picture
      {{"-lay", "0"}, "error : -lay takes 1 to 100 diamonds a side, not 0\n"},
      {{"-lay", "101"}, "error : -lay takes 1 to 100 diamonds a side, not 101\n"},
      {{"-lay", "-3"}, "error : -lay takes 1 to 100 diamonds a side, not -3\n"},
      {{"-lay", "-seed"}, "error : -seed takes a number from 0 to 4294967295, not nothing\n"},
      {{"-lay", "-seed", "-1"}, "error : -seed takes a number from 0 to 4294967295, not -1\n"},
      {{"-lay", "-seed", "4294967296"},
       "error : -seed takes a number from 0 to 4294967295, not 4294967296\n"},
      {{"-lay", "-seed", "1e3"}, "error : -seed takes a number from 0 to 4294967295, not 1e3\n"},
      {{"-lay", "-seed", "-pal", "p.dat"},
       "error : -seed takes a number from 0 to 4294967295, not nothing\n"},
  };
  for (const auto& c : cases) {
    temp_dir dir;
    write_view_palette(dir / "p.dat");
    write_file(dir / "x.dt1",
               as_string(make_dt1({with_wall_cells(view_block(1, 2, 0), -64, 0, 2, 77)})));
    std::vector<std::string> args = {"x.dt1", "-pal", "p.dat"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const run_result r = tileview(dir, args);
    const std::string shown = c.options.empty() ? "" : c.options.back();
    if (c.message.empty()) {
      EXPECT_EQ(r.status, 0) << shown << "\n" << r.out;
      const bool laid = std::find(c.options.begin(), c.options.end(), "-lay") != c.options.end();
      EXPECT_EQ(file_exists(dir / "x-laid.png"), laid) << shown;
    } else {
      EXPECT_EQ(r.status, 1) << shown;
      EXPECT_EQ(r.out, banner + c.message) << shown;
      EXPECT_EQ(list_dir(dir.path()), (std::vector<std::string>{"p.dat", "x.dt1"})) << shown;
    }
  }
}
