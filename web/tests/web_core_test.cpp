// The programs as the page runs them: in the module, in a folder, from a
// list of arguments; and the view's boxes the page tells clicks by.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <cstdio>
#include <string>
#include <vector>

#include "colour_fixtures.h"
#include "dt1.h"
#include "dt1_loader.h"
#include "edit_table.h"
#include "extract.h"
#include "fatal.h"
#include "image.h"
#include "image_file.h"
#include "laid_json.h"
#include "palette.h"
#include "picture_json.h"
#include "run.h"
#include "png_io.h"
#include "run_program.h"
#include "shown_view.h"
#include "subtile.h"
#include "view_json.h"
#include "view_layout.h"
#include "view_program.h"

namespace {

const std::string sample = SAMPLE_DIR;

// A run in dir: its status and what it printed.
struct ran {
  int status;
  std::string out;
};

ran run_in(const temp_dir& dir, const std::string& program, const std::string& args) {
  char here[4096];
  EXPECT_TRUE(getcwd(here, sizeof here));
  EXPECT_EQ(chdir(dir.path().c_str()), 0);
  testing::internal::CaptureStdout();
  const int status = run_program(program, args);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(chdir(here), 0);
  return {status, out};
}

// fn run in dir, what it prints caught; gives what it printed.
template <typename F>
std::string in_dir(const temp_dir& dir, F fn) {
  char here[4096];
  EXPECT_TRUE(getcwd(here, sizeof here));
  EXPECT_EQ(chdir(dir.path().c_str()), 0);
  testing::internal::CaptureStdout();
  try {
    fn();
  } catch (...) {
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(chdir(here), 0);
    throw;
  }
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(chdir(here), 0);
  return out;
}

void copy_sample(const temp_dir& dir) {
  write_file(dir / "sample.dt1", read_file(sample + "/sample.dt1"));
  write_file(dir / "palette.dat", read_file(sample + "/palette.dat"));
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(text.substr(start, end - start));
  return lines;
}

// The numbers of rows_json's "rows", row after row.
std::vector<int32_t> values_of(const std::string& json) {
  std::vector<int32_t> values;
  const char* p = json.c_str() + json.find("\"rows\"");
  while (*p) {
    if (*p == '-' || (*p >= '0' && *p <= '9')) {
      char* end;
      values.push_back(int32_t(uint32_t(std::strtoll(p, &end, 10))));
      p = end;
    } else {
      ++p;
    }
  }
  return values;
}

// tilerip's table of the sample, ripped with PNG sheets in dir.
std::string ripped_table(const temp_dir& dir) {
  copy_sample(dir);
  const ran rip = run_in(dir, "tilerip", "sample.dt1\n-pal\npalette.dat\n-png");
  EXPECT_EQ(rip.status, 0) << rip.out;
  return read_file(dir / "sample.txt");
}

std::string packed(const temp_dir& dir, const std::string& table) {
  write_file(dir / "sample.txt", table);
  const ran pak = run_in(dir, "tilepak", "sample.txt\n-pal\npalette.dat");
  EXPECT_EQ(pak.status, 0) << pak.out;
  return read_file(dir / "NEW_sample.dt1");
}

// A block's entry in the layout, read back from its text.
struct json_box {
  size_t block, page;
  long long x, y, w, h;
};

std::vector<json_box> boxes_of(const std::string& json) {
  std::vector<json_box> boxes;
  for (size_t at = 0; (at = json.find("{\"block\": ", at)) != std::string::npos; ++at) {
    json_box b{};
    EXPECT_EQ(std::sscanf(json.c_str() + at,
                          "{\"block\": %zu, \"page\": %zu, \"x\": %lld, \"y\": %lld, "
                          "\"w\": %lld, \"h\": %lld, \"row\": ",
                          &b.block, &b.page, &b.x, &b.y, &b.w, &b.h),
              6)
        << json.substr(at, 80);
    boxes.push_back(b);
  }
  return boxes;
}

}  // namespace

// Ripped and packed again in the module, the sample comes back byte for
// byte, with the programs' own messages.
TEST(RunProgram, RipsAndPacksTheSample) {
  for (const std::string& png : {std::string(""), std::string("\n-png")}) {
    SCOPED_TRACE(png);
    temp_dir dir;
    copy_sample(dir);
    const ran rip = run_in(dir, "tilerip", "sample.dt1\n-pal\npalette.dat" + png);
    EXPECT_EQ(rip.status, 0) << rip.out;
    const std::string ext = png.empty() ? ".pcx" : ".png";
    EXPECT_EQ(rip.out, "tilerip 1.0 : a dt1 to pcx sheets + table\n"
                       "=========================================\n"
                       "opening sample.dt1\nsaving sample.txt\nsaving sample-fa" + ext +
                       "\nsaving sample-fs" + ext + "\nsaving sample-wu" + ext +
                       "\nsaving sample-wd" + ext + "\ndone\n");
    const ran pak = run_in(dir, "tilepak", "sample.txt\n-pal\npalette.dat");
    EXPECT_EQ(pak.status, 0) << pak.out;
    EXPECT_NE(pak.out.find(" lines were read in sample.txt\n"), std::string::npos) << pak.out;
    EXPECT_TRUE(read_file(dir / "NEW_sample.dt1") == read_file(sample + "/sample.dt1"));
  }
}

TEST(RunProgram, RefusalsAndUsage) {
  temp_dir dir;
  write_file(dir / "bogus.dt1", std::string(600, 'x'));
  const ran bogus = run_in(dir, "tileview", "bogus.dt1\n-pal\nnone.dat");
  EXPECT_EQ(bogus.status, 1);
  EXPECT_EQ(bogus.out, "tileview 1.0 : a dt1 tile set in one view\n"
                      "=========================================\n"
                      "\ncan't open palette : none.dat\n");
  const ran usage = run_in(dir, "tilepak", "");
  EXPECT_EQ(usage.status, 0);
  EXPECT_NE(usage.out.find("syntaxe : tilepak <file.ini>"), std::string::npos);
  const ran unknown = run_in(dir, "pcxremap", "x");
  EXPECT_EQ(unknown.status, 2);
  EXPECT_EQ(unknown.out, "no program pcxremap here\n");
}

// Each block once, its box on its page, with the row tilerip writes.
TEST(ViewJson, EveryBlockWithItsRow) {
  temp_dir dir;
  copy_sample(dir);
  run_in(dir, "tilerip", "sample.dt1\n-pal\npalette.dat");
  const std::vector<std::string> table = lines_of(read_file(dir / "sample.txt"));
  for (const bool flags : {false, true}) {
    SCOPED_TRACE(flags);
    const std::string json = view_json(dir / "sample.dt1", flags);
    EXPECT_EQ(json.rfind("{\"heading\": \"*block\\tpcx_file\\tpcx_x", 0), 0u) << json;
    for (size_t b = 1; b < table.size(); ++b) {
      std::string row;
      for (char c : table[b]) row += c == '\t' ? std::string("\\t") : std::string(1, c);
      const std::string entry = "{\"block\": " + std::to_string(b - 1) + ", \"page\": 0, ";
      const size_t at = json.find(entry);
      ASSERT_NE(at, std::string::npos) << entry;
      EXPECT_EQ(json.find(entry, at + 1), std::string::npos) << entry;
      EXPECT_NE(json.find(", \"row\": \"" + row + "\"", at), std::string::npos) << row;
    }
  }
  EXPECT_NE(view_json(dir / "sample.dt1", true), view_json(dir / "sample.dt1", false));
  write_file(dir / "bogus.dt1", std::string(600, 'x'));
  EXPECT_THROW(view_json(dir / "bogus.dt1", false), fatal_error);
}

// A DT1 of no blocks is drawn, and ripped to a table of its heading alone,
// which tilepak refuses: the layout has no table to edit, and is still one.
TEST(ViewJson, NoBlocksNoTable) {
  temp_dir dir;
  byte_buffer file;
  encode_dt1_header(file, dt1_header{});
  file.insert(file.end(), 4, 'x');
  write_file(dir / "none.dt1", std::string(file.begin(), file.end()));
  const std::string json = view_json(dir / "none.dt1", true);
  EXPECT_NE(json.find("\n \"table\": null,\n"), std::string::npos) << json;
  EXPECT_NE(json.find("\"blocks\": []}"), std::string::npos) << json;
}

// Read and printed again, tilerip's table is the same bytes; the values
// are the columns in order, the flags where the file keeps them.
TEST(EditTable, RowsReadAndPrintedAgainAreTileripsTable) {
  temp_dir dir;
  const std::string table = ripped_table(dir);
  const std::string json = rows_json(table, "sample.txt");
  EXPECT_EQ(json.rfind("{\"codes\": [\"fa\", \"fs\", \"wu\", \"wd\"],", 0), 0u) << json;
  const std::vector<int32_t> values = values_of(json);
  ASSERT_EQ(values.size() % row_values, 0u);
  EXPECT_EQ(table_text_of(values), table);

  const std::string dt1 = read_file(sample + "/sample.dt1");
  const auto byte = [&](size_t block, int flag) {
    return int32_t(uint8_t(dt1[dt1_header_size + block_header_size * block + 40 + size_t(flag)]));
  };
  for (size_t b = 0; b < values.size() / row_values; ++b) {
    const int32_t* row = &values[b * row_values];
    EXPECT_EQ(row[0], int32_t(b));
    EXPECT_EQ(row[13], byte(b, 20)) << "column 11, block " << b;
    EXPECT_EQ(row[13 + 7], byte(b, 17)) << "column 23, block " << b;
    EXPECT_EQ(row[37], byte(b, 4)) << "column 55, block " << b;
  }
}

// A value changed is printed in its column only, as tilerip prints it.
TEST(EditTable, AnEditedValueChangesItsColumnOnly) {
  temp_dir dir;
  const std::string table = ripped_table(dir);
  std::vector<int32_t> values = values_of(rows_json(table, "sample.txt"));
  values[2 * row_values + 5] = -1;           // roof_y
  values[2 * row_values + 12] = 0x2A;        // unknown
  values[2 * row_values + 13 + 7] = 9;       // column 23
  const std::string edited = table_text_of(values);
  const size_t from = edited.find("\n2\t"), to = edited.find('\n', from + 1);
  ASSERT_EQ(table.substr(0, from), edited.substr(0, from));
  EXPECT_EQ(table.substr(table.find('\n', table.find("\n2\t") + 1)), edited.substr(to));
  const std::string line = edited.substr(from + 1, to - from - 1);
  std::vector<std::string> cells;
  for (size_t at = 0, end; at <= line.size(); at = end + 1) {
    end = line.find('\t', at);
    if (end == std::string::npos) end = line.size();
    cells.push_back(line.substr(at, end - at));
  }
  ASSERT_EQ(cells.size(), size_t(table_columns));
  EXPECT_EQ(cells[5], "-1");
  EXPECT_EQ(cells[12], "0x0000002A");
  EXPECT_EQ(cells[20], "9");
}

TEST(EditTable, RefusedTablesAndRows) {
  EXPECT_THROW(rows_json("", "x.txt"), fatal_error);
  EXPECT_THROW(rows_json(std::string(table_heading_line) + "0\tzz\t0\t0\t3\t0\t0\t0\t0\t0\t0\t0\t0x0"
                         " 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0\n", "x.txt"),
               fatal_error);
  EXPECT_THROW(table_text_of(std::vector<int32_t>(row_values + 1)), std::invalid_argument);
  std::vector<int32_t> bad(row_values);
  for (const int32_t code : {4, -1, INT32_MIN}) {
    bad[pcx_file_column] = code;
    EXPECT_THROW(table_text_of(bad), std::invalid_argument) << code;
    EXPECT_THROW(kinds_of_rows(bad), std::invalid_argument) << code;
  }
}

// A sheet that replaces a ripped one holds every slot its blocks need: a
// floor's 160 x 80 box, a wall's column down to the ripped sheet's foot.
TEST(EditTable, SlotsOutsideAReplacementSheet) {
  const auto row = [](int32_t block, int32_t kind, int32_t x, int32_t y) {
    std::vector<int32_t> r(row_values);
    r[0] = block;
    r[pcx_file_column] = kind;
    r[2] = x;
    r[3] = y;
    return r;
  };
  std::vector<int32_t> rows;
  for (const auto& r : {row(0, 1, 0, 0), row(1, 2, 0, 0), row(2, 1, 640, 80), row(3, 2, 160, 0),
                        row(4, 3, 0, 0)})
    rows.insert(rows.end(), r.begin(), r.end());
  const struct {
    int kind;
    int64_t width, height, ripped_height;
    std::string said;
  } cases[] = {
      {1, 800, 160, 0, ""},
      {1, 799, 160, 0, "block 2's slot, 160 x 80 at (640, 80), lies outside the sheet, which is 799 x 160"},
      {1, 800, 159, 0, "block 2's slot, 160 x 80 at (640, 80), lies outside the sheet, which is 800 x 159"},
      {2, 320, 256, 256, ""},
      {2, 320, 255, 256, "block 1's slot, 160 x 256 at (0, 0), lies outside the sheet, which is 320 x 255"},
      {2, 319, 300, 256, "block 3's slot, 160 x 256 at (160, 0), lies outside the sheet, which is 319 x 300"},
      {3, 160, 96, 96, ""},
      {0, 10, 10, 0, ""},  // no block of the kind needs it
  };
  for (const auto& c : cases)
    EXPECT_EQ(slot_outside(rows, c.kind, c.width, c.height, c.ripped_height), c.said)
        << c.kind << " " << c.width << " x " << c.height;
}

// The kinds tilerip gives by direction, orientation and animated.
TEST(EditTable, KindsAsTileripGivesThem) {
  struct { int32_t direction, orientation, animated; int kind; } cases[] = {
      {3, 0, 0, sheet_fs}, {3, 0, 1, sheet_fa}, {5, 15, 0, sheet_fs}, {3, 1, 0, sheet_wu},
      {1, 16, 0, sheet_wd}, {1, 19, 0, sheet_wd}, {1, 256, 0, sheet_wu}, {4, 0, 0, sheet_wu},
  };
  std::vector<int32_t> values;
  for (const auto& c : cases) {
    std::vector<int32_t> row(row_values);
    row[4] = c.direction;
    row[8] = c.orientation;
    row[7] = c.animated;
    values.insert(values.end(), row.begin(), row.end());
  }
  const std::vector<int> kinds = kinds_of_rows(values);
  for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(kinds[i], cases[i].kind) << i;
}

// Only the block whose bytes changed, though the blocks after it moved.
TEST(EditTable, ChangedBlocksAreTheOnesWhoseBytesDiffer) {
  temp_dir dir;
  const std::string table = ripped_table(dir);
  const std::vector<int32_t> values = values_of(rows_json(table, "sample.txt"));
  const auto bytes = [](const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); };
  const std::vector<uint8_t> opened = bytes(read_file(sample + "/sample.dt1"));
  EXPECT_EQ(changed_blocks(opened, bytes(packed(dir, table))), std::vector<int32_t>{});

  std::vector<int32_t> flagged = values;
  flagged[3 * row_values + 13 + 24] ^= 1;
  EXPECT_EQ(changed_blocks(opened, bytes(packed(dir, table_text_of(flagged)))), std::vector<int32_t>{3});

  // Block 0's sub-tiles cut again from another place: its area changes
  // length, and every later block's area moves.
  std::vector<int32_t> moved = values;
  moved[0 * row_values + 3] += 1;  // pcx_y
  const std::vector<uint8_t> shifted = bytes(packed(dir, table_text_of(moved)));
  ASSERT_NE(shifted.size(), opened.size());
  EXPECT_EQ(changed_blocks(opened, shifted), std::vector<int32_t>{0});

  // A file cut short: the blocks whose areas it lost.
  const std::vector<uint8_t> cut(opened.begin(), opened.end() - 1);
  const std::vector<int32_t> lost = changed_blocks(opened, cut);
  ASSERT_EQ(lost.size(), 1u);
}

namespace {

struct polygon {
  std::string column;
  std::vector<std::pair<double, double>> points;
};

// The cells of each block in a layout, by block number.
std::map<size_t, std::vector<polygon>> cells_of(const std::string& json) {
  std::map<size_t, std::vector<polygon>> blocks;
  for (size_t at = json.find("{\"block\": "); at != std::string::npos;
       at = json.find("{\"block\": ", at + 1)) {
    std::vector<polygon>& cells = blocks[std::stoul(json.substr(at + 10))];
    const size_t end = json.find('\n', at);
    for (size_t c = json.find("{\"column\": \"", at); c < end; c = json.find("{\"column\": \"", c + 1)) {
      polygon p;
      p.column = json.substr(c + 12, 2);
      const char* s = json.c_str() + json.find("\"points\": ", c) + 10;
      for (int i = 0; i < 4; ++i) {
        char* e;
        s = std::strchr(s, '[') + (i == 0 ? 2 : 1);
        const double x = std::strtod(s, &e);
        const double y = std::strtod(e + 1, &e);
        p.points.push_back({x, y});
        s = e;
      }
      cells.push_back(p);
    }
  }
  return blocks;
}

// Whether the centre of pixel (x, y) lies inside a convex polygon.
bool holds(const polygon& p, int64_t x, int64_t y) {
  const double cx = double(x) + 0.5, cy = double(y) + 0.5;
  for (size_t i = 0; i < p.points.size(); ++i) {
    const auto [ax, ay] = p.points[i];
    const auto [bx, by] = p.points[(i + 1) % p.points.size()];
    if ((bx - ax) * (cy - ay) - (by - ay) * (cx - ax) <= 0) return false;
  }
  return true;
}

}  // namespace

// With the flags drawn, every block has its 25 cells; a floor's are the
// diamonds its own sub-tiles lie in (by their grid places in the file), each
// cell holds a diamond's 256 pixels, and no pixel is in two cells.
TEST(ViewJson, FlagCellsAreTheDiamondsTheFlagsAreDrawnIn) {
  temp_dir dir;
  copy_sample(dir);
  EXPECT_EQ(view_json(dir / "sample.dt1", false).find("\"cells\""), std::string::npos);
  const std::string json = view_json(dir / "sample.dt1", true);
  std::map<size_t, std::vector<polygon>> blocks = cells_of(json);
  dt1_model model;
  const std::vector<view_page> pages = tileview_pages(dir / "sample.dt1", true, model);
  ASSERT_EQ(blocks.size(), model.blocks.size());
  std::map<std::pair<int64_t, int64_t>, int> claimed;
  size_t floors = 0;
  for (const placed_block& placed : pages[0].blocks) {
    const std::vector<polygon>& cells = blocks[placed.block];
    ASSERT_EQ(cells.size(), 25u) << placed.block;
    for (size_t c = 0; c < 25; ++c) EXPECT_EQ(cells[c].column, column_names[13 + c]);
    for (const polygon& p : cells) {
      int pixels = 0;
      for (int64_t y = int64_t(p.points[0].second); y < int64_t(p.points[2].second) + 1; ++y)
        for (int64_t x = int64_t(p.points[3].first); x < int64_t(p.points[1].first) + 1; ++x)
          if (holds(p, x, y)) {
            ++pixels;
            EXPECT_EQ(++claimed[std::make_pair(x, y)], 1) << "pixel " << x << ", " << y;
          }
      EXPECT_EQ(pixels, 256) << placed.block << " " << p.column;
    }
    const loaded_block& b = model.blocks[placed.block];
    if (b.header.orientation != 0) continue;
    ++floors;
    for (const loaded_subtile& st : b.subtiles) {
      const std::string column = std::to_string(st.header.grid_y + 1) + std::to_string(st.header.grid_x + 1);
      const polygon& p = cells[size_t((st.header.grid_y) * 5 + st.header.grid_x)];
      ASSERT_EQ(p.column, column);
      EXPECT_EQ(p.points[0].first, double(placed.x + st.header.x + 16)) << column;
      EXPECT_EQ(p.points[0].second, double(placed.y + st.header.y) - 0.5) << column;
    }
  }
  EXPECT_GT(floors, 0u);
}

// Each block's box is its extent at its place in the layout, and holds
// every point the block draws when drawn there alone: the sample's upper
// walls rise above their origins, its floors do not.
TEST(ViewJson, BoxesHoldWhatTheirBlocksDraw) {
  temp_dir dir;
  copy_sample(dir);
  for (const bool flags : {false, true}) {
    SCOPED_TRACE(flags);
    dt1_model model;
    const std::vector<view_page> pages = tileview_pages(dir / "sample.dt1", flags, model);
    const std::vector<json_box> boxes = boxes_of(view_json(dir / "sample.dt1", flags));
    size_t n = 0, rising = 0, floors = 0;
    for (size_t p = 0; p < pages.size(); ++p) {
      const view_page& page = pages[p];
      const bitmap_ptr alone = new_image(int(page.width), int(page.height));
      ASSERT_TRUE(alone);
      for (const placed_block& b : page.blocks) {
        ASSERT_LT(n, boxes.size());
        const json_box& box = boxes[n++];
        SCOPED_TRACE("block " + std::to_string(b.block));
        EXPECT_EQ(box.block, b.block);
        EXPECT_EQ(box.page, p);
        const loaded_block& block = model.blocks[b.block];
        const extent e = block_extent(block);
        EXPECT_EQ(box.x, b.x + e.left);
        EXPECT_EQ(box.y, b.y + e.top);
        EXPECT_EQ(box.w, e.right - e.left);
        EXPECT_EQ(box.h, e.bottom - e.top);
        rising += e.top < 0;
        floors += is_floor(block.header);

        clear_image(alone.get());
        draw_block(alone.get(), b.x, b.y, block.subtiles);
        int64_t inside = 0, outside = 0;
        for (int y = 0; y < alone->h; ++y)
          for (int x = 0; x < alone->w; ++x)
            if (alone->line[y][x] != 0) {
              const bool in = x >= box.x && x < box.x + box.w && y >= box.y && y < box.y + box.h;
              (in ? inside : outside) += 1;
            }
        EXPECT_EQ(outside, 0);
        EXPECT_GT(inside, 0);
      }
    }
    EXPECT_EQ(n, boxes.size());
    EXPECT_GT(rising, 0u);
    EXPECT_GT(floors, 0u);
  }
}

// The title names the file as it was given, in a JSON string whatever the
// name holds.
TEST(ViewJson, TitleOfAnyName) {
  temp_dir dir;
  const std::string dt1 = read_file(sample + "/sample.dt1");
  const size_t blocks = boxes_of(view_json(sample + "/sample.dt1", false)).size();
  ASSERT_GT(blocks, 1u);
  const struct {
    std::string name, in_json;
  } cases[] = {
      {"sample.dt1", "sample.dt1"},
      {"a\"b.dt1", "a\\\"b.dt1"},
      {"a\\b\".dt1", "a\\\\b\\\".dt1"},
      {"caf\xc3\xa9.dt1", "caf\xc3\xa9.dt1"},
      {"caf\xe9.dt1", "caf\\u00e9.dt1"},
      {"tab\t.dt1", "tab\\t.dt1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    write_file(dir / c.name, dt1);
    const std::string json = view_json(dir / c.name, false);
    const std::string title = "\n \"title\": \"" + dir.path() + "/" + c.in_json + ": " +
                              std::to_string(blocks) + " blocks\",\n";
    EXPECT_NE(json.find(title), std::string::npos) << json.substr(0, 400);
  }
}

// UTF-8 as it is; what JSON cannot hold raw, and every byte that is no part
// of well-formed UTF-8, escaped, each such byte as its Latin-1 character.
TEST(ViewJson, JsonStrings) {
  const struct {
    const char* name;
    std::string text, json;
  } cases[] = {
      {"ASCII", "sample.dt1", "\"sample.dt1\""},
      {"quote and backslash", "a\"b\\c", "\"a\\\"b\\\\c\""},
      {"controls", "\t\n\x01\x1f\x7f", "\"\\t\\u000a\\u0001\\u001f\\u007f\""},
      {"C1 controls", "\xc2\x80\xc2\x85\xc2\x9f", "\"\\u0080\\u0085\\u009f\""},
      {"two bytes", "caf\xc3\xa9 \xc2\xa0\xdf\xbf", "\"caf\xc3\xa9 \xc2\xa0\xdf\xbf\""},
      {"three bytes", "\xe0\xa0\x80\xe2\x80\xa8\xed\x9f\xbf\xee\x80\x80\xef\xbf\xbf",
       "\"\xe0\xa0\x80\xe2\x80\xa8\xed\x9f\xbf\xee\x80\x80\xef\xbf\xbf\""},
      {"four bytes", "\xf0\x90\x80\x80\xf0\x9f\xa7\xb1\xf4\x8f\xbf\xbf",
       "\"\xf0\x90\x80\x80\xf0\x9f\xa7\xb1\xf4\x8f\xbf\xbf\""},
      {"Latin-1", "caf\xe9.dt1", "\"caf\\u00e9.dt1\""},
      {"cut short", "\xc3", "\"\\u00c3\""},
      {"cut short before ASCII", "\xe2\x80(", "\"\\u00e2\\u0080(\""},
      {"lone continuation", "\x80\xbf", "\"\\u0080\\u00bf\""},
      {"overlong", "\xc0\xaf\xc1\xbf\xe0\x9f\xbf\xf0\x8f\xbf\xbf",
       "\"\\u00c0\\u00af\\u00c1\\u00bf\\u00e0\\u009f\\u00bf\\u00f0\\u008f\\u00bf\\u00bf\""},
      {"surrogate", "\xed\xa0\x80", "\"\\u00ed\\u00a0\\u0080\""},
      {"past U+10FFFF", "\xf4\x90\x80\x80\xf5\xff", "\"\\u00f4\\u0090\\u0080\\u0080\\u00f5\\u00ff\""},
      {"lead bytes past U+10FFFF", "\xf5\x80\x80\x80\xf7\xbf\xbf\xbf",
       "\"\\u00f5\\u0080\\u0080\\u0080\\u00f7\\u00bf\\u00bf\\u00bf\""},
      {"lone C2 before ASCII", "\xc2(", "\"\\u00c2(\""},
  };
  for (const auto& c : cases) EXPECT_EQ(json_string(c.text), c.json) << c.name;
}

namespace {

size_t count_of(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

}  // namespace

// laid_view run in dir, as the page runs it in its folder.
std::string laid_in(const temp_dir& dir, const std::string& palette, long long size,
                    uint32_t seed, bool draw) {
  char here[4096];
  EXPECT_TRUE(getcwd(here, sizeof here));
  EXPECT_EQ(chdir(dir.path().c_str()), 0);
  testing::internal::CaptureStdout();
  std::string json;
  try {
    json = laid_view("sample.dt1", palette, size, seed, draw);
  } catch (...) {
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(chdir(here), 0);
    throw;
  }
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(chdir(here), 0);
  return json;
}

// The laid picture alone, as tileview -lay draws it for the same size and
// seed, and its layout, the same whether drawn or not; a refusal is
// tileview's message.
TEST(LaidJson, TheLaidPictureAndWhereItsBlocksLie) {
  temp_dir dir, run_dir;
  copy_sample(dir);
  copy_sample(run_dir);
  const std::string json = laid_in(dir, "palette.dat", 5, 4000000000u, true);
  EXPECT_EQ(list_dir(dir.path()),
            (std::vector<std::string>{"palette.dat", "sample-laid.png", "sample.dt1"}));
  const ran r = run_in(run_dir, "tileview", "sample.dt1\n-pal\npalette.dat\n-lay\n5\n-seed\n4000000000");
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(read_file(dir / "sample-laid.png") == read_file(run_dir / "sample-laid.png"));
  EXPECT_EQ(laid_in(dir, "", 5, 4000000000u, false), json);
  EXPECT_EQ(json.rfind("{\"title\": \"sample.dt1: 14 blocks\", \"size\": 5, \"seed\": 4000000000,\n"
                       " \"pages\": [{",
                       0),
            0u)
      << json.substr(0, 200);
  // Four floor groups of 25 diamonds, each block once in a strip, and the
  // five walls.
  EXPECT_EQ(count_of(json, "{\"block\": "), 4 * 25 + 9 + 5 + 9);
  EXPECT_EQ(count_of(json, "{\"main\": "), 4u);
  EXPECT_EQ(count_of(json, "\"animated\": true"), 1u);
  EXPECT_NE(json.find("{\"main\": 3, \"sub\": 0, \"animated\": true, \"page\": 0, "), std::string::npos);

  const struct {
    long long size;
    std::string message;
  } refused[] = {{0, "error : -lay takes 1 to 100 diamonds a side, not 0\n"},
                 {101, "error : -lay takes 1 to 100 diamonds a side, not 101\n"}};
  for (const auto& c : refused) {
    try {
      laid_in(dir, "palette.dat", c.size, 1, true);
      ADD_FAILURE() << c.size;
    } catch (const fatal_error& e) {
      EXPECT_EQ(e.what(), c.message);
    }
  }
  EXPECT_THROW(laid_in(dir, "none.dat", 8, 1, true), fatal_error);
  write_file(dir / "sample.dt1", std::string(600, 'x'));
  EXPECT_THROW(laid_in(dir, "", 8, 1, false), fatal_error);
}

// The variant each area's diamond shows, from laid_json's places.
std::vector<std::vector<long>> shown_variants(const std::string& json) {
  std::vector<std::vector<long>> areas;
  for (size_t at = json.find("\"places\": ["); at != std::string::npos;
       at = json.find("\"places\": [", at + 1)) {
    std::vector<long> shown;
    const size_t end = json.find("]]", at);
    for (size_t p = json.find('[', at + 11); p < end; p = json.find('[', p + 1)) {
      long x, y, k;
      EXPECT_EQ(std::sscanf(json.c_str() + p, "[%ld, %ld, %ld]", &x, &y, &k), 3);
      shown.push_back(k);
    }
    areas.push_back(shown);
  }
  return areas;
}

// A Shuffle lays each floor area as the laid picture of that seed lays
// it, and its legend's rows are that picture's, with nothing else of the
// picture in them.
TEST(LaidJson, AShuffleIsTheLaidPictureOfItsSeed) {
  temp_dir dir;
  copy_sample(dir);
  // The sample's floor groups: block 0 or 3, 1 or 4, 2 or 5, rarities 10 and 2.
  const std::string groups = "0 0 10 2\n1 0 10 2\n2 0 10 2\n";
  for (const uint32_t seed : {1u, 7u, 4000000000u}) {
    SCOPED_TRACE(seed);
    const ran r = run_in(dir, "tileview", "sample.dt1\n-pal\npalette.dat\n-lay\n-seed\n" +
                                              std::to_string(seed));
    ASSERT_EQ(r.status, 0) << r.out;
    const std::string layout = laid_in(dir, "", 8, seed, false);
    std::vector<std::vector<long>> want = shown_variants(layout);
    ASSERT_EQ(want.size(), 4u);
    want.pop_back();  // the animated group's, which shows its frames
    const std::string json = laid_shuffle_json(8, seed, groups, dir / "legend.rgba");
    std::string variants;
    for (const std::vector<long>& area : want) {
      variants += variants.empty() ? "\n  [" : ",\n  [";
      for (size_t d = 0; d < area.size(); ++d) variants += (d ? ", " : "") + std::to_string(area[d]);
      variants += "]";
    }
    int y = 0, width = 0, height = 0;
    const size_t legend = json.find("\"legend\": ");
    ASSERT_NE(legend, std::string::npos) << json;
    EXPECT_EQ(json.substr(0, legend),
              "{\"seed\": " + std::to_string(seed) + ", \"variants\": [" + variants + "],\n ");
    ASSERT_EQ(std::sscanf(json.c_str() + legend, "\"legend\": {\"y\": %d, \"width\": %d, \"height\": %d}",
                          &y, &width, &height), 3) << json;
    EXPECT_EQ(height, 10);
    // The layout of a picture drawn whole says the same of its legend.
    EXPECT_NE(layout.find(json.substr(legend)), std::string::npos) << layout;

    const std::string band = read_file(dir / "legend.rgba");
    ASSERT_EQ(band.size(), size_t(4 * width * height));
    const std::string png = read_file(dir / "sample-laid.png");
    std::string reason;
    int inked = 0, differ = 0, beyond = 0;
    ASSERT_EQ(decode_png_rgba(reinterpret_cast<const uint8_t*>(png.data()), png.size(),
                              [&](int row, int first, int step, const uint8_t* rgba) {
                                if (row < y || row >= y + height) return true;
                                for (int x = first; x < 1296; x += step) {
                                  const uint8_t* p = rgba + 4 * x;
                                  if (x >= width) {
                                    beyond += p[3] != 0;
                                    continue;
                                  }
                                  const char* q = band.data() + 4 * ((row - y) * width + x);
                                  inked += p[3] != 0;
                                  differ += p[3] != uint8_t(q[3]) ||
                                            (p[3] && std::memcmp(p, q, 3) != 0);
                                }
                                return true;
                              },
                              reason),
              image_fault::none)
        << reason;
    EXPECT_GT(inked, 1000);
    EXPECT_EQ(differ, 0);
    EXPECT_EQ(beyond, 0);
  }

  const struct {
    long long size;
    std::string groups, message;
  } refused[] = {
      {0, "0 0 1\n", "error : -lay takes 1 to 100 diamonds a side, not 0\n"},
      {8, "0 0\n", "a group to lay again is not main, sub and weights: 0 0\n"},
      {8, "0 0 1 x\n", "a group to lay again is not main, sub and weights: 0 0 1 x\n"},
      {8, "0 0 1 \n", "a group to lay again is not main, sub and weights: 0 0 1 \n"},
      {8, "0 4294967296 1\n", "a group to lay again is not main, sub and weights: 0 4294967296 1\n"},
      {8, "0 0 1 -1\n", "a weight below 0: 0 0 1 -1\n"},
      {100, "0 0 1\n0 0 1\n0 0 1\n0 0 1\n0 0 1\n0 0 1\n0 0 1\n",
       "more diamonds to lay again than a laid picture holds\n"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.groups);
    try {
      laid_shuffle_json(c.size, 1, c.groups, dir / "refused.rgba");
      ADD_FAILURE();
    } catch (const fatal_error& e) {
      EXPECT_EQ(e.what(), c.message);
    }
    EXPECT_FALSE(file_exists(dir / "refused.rgba"));
  }
}

// tilepick in the module, as its command line runs it.
TEST(RunProgram, PicksFromTheSample) {
  temp_dir dir;
  copy_sample(dir);
  const ran part = run_in(dir, "tilepick", "part.dt1\nsample.dt1\n-blocks\n0-6");
  EXPECT_EQ(part.status, 0) << part.out;
  const ran whole = run_in(dir, "tilepick", "whole.dt1\npart.dt1\nsample.dt1\n-blocks\n7-13");
  EXPECT_EQ(whole.status, 0);
  EXPECT_EQ(whole.out, "tilepick 1.0 : blocks of dt1 files to one\n"
                       "=========================================\n"
                       "opening part.dt1\nopening sample.dt1\n7 blocks picked from part.dt1\n"
                       "7 blocks picked from sample.dt1\nsaving whole.dt1\ndone\n");
  EXPECT_TRUE(read_file(dir / "whole.dt1") == read_file(dir / "sample.dt1"));
}

// The layout of the blocks picked is that of the file tilepick writes of
// them, as the layout reads that file.
TEST(ViewJson, PickedBlocksAreLaidOutAsTheFileTilepickWrites) {
  temp_dir dir;
  copy_sample(dir);
  const std::vector<std::string> picks[] = {
      {"out.dt1", "sample.dt1"},
      {"out.dt1", "sample.dt1", "-blocks", "13-0,4,4"},
      {"out.dt1", "sample.dt1", "-orientation", "1", "sample.dt1", "-main", "3", "-blocks", "8-0"},
      {"out.dt1", "sample.dt1", "-blocks", "9-12"},
  };
  for (const std::vector<std::string>& args : picks) {
    std::string joined;
    for (const std::string& a : args) joined += (joined.empty() ? "" : "\n") + a;
    SCOPED_TRACE(joined);
    for (const bool flags : {false, true}) {
      std::string picked, read;
      in_dir(dir, [&] { picked = picked_view_json(args, flags); });
      ASSERT_EQ(run_in(dir, "tilepick", joined).status, 0);
      in_dir(dir, [&] { read = view_json("out.dt1", flags); });
      EXPECT_EQ(picked, read) << flags;
    }
  }
  const std::vector<std::string> past = {"out.dt1", "sample.dt1", "-blocks", "14"};
  try {
    in_dir(dir, [&] { picked_view_json(past, false); });
    ADD_FAILURE() << "block 14 was picked";
  } catch (const fatal_error& e) {
    EXPECT_STREQ(e.what(), "sample.dt1 has 14 blocks: there is no block 14\n");
  }
}

// The rows read from a placed set are those its table holds, as tilepak's
// reader reads them.
TEST(EditTable, RowsOfASetAreItsTablesRows) {
  temp_dir dir;
  copy_sample(dir);
  for (const std::string& args : {std::string("all.dt1\nsample.dt1"),
                                  std::string("part.dt1\nsample.dt1\n-blocks\n12-3,3")}) {
    ASSERT_EQ(run_in(dir, "tilepick", args).status, 0);
    const std::string name = args.substr(0, args.find('\n'));
    dt1_model model;
    in_dir(dir, [&] { read_view_model(name, model); });
    extraction placed;
    place_blocks(model, "x", placed);
    EXPECT_EQ(rows_json_of(model), rows_json(placed.table, "x.txt")) << name;
  }
  EXPECT_EQ(rows_json_of(tile_set{}), "null\n");
}

// Find picks the rows of the fields named, in the rows' order.
TEST(EditTable, FindRowsByTheirFields) {
  temp_dir dir;
  const std::vector<int32_t> values = values_of(rows_json(ripped_table(dir), "sample.txt"));
  const std::pair<const char*, const char*> cases[] = {
      {"main 4", "{\"blocks\": [9, 10, 11, 13]}"},
      {"orientation 16", "{\"blocks\": [12, 13]}"},
      {"main 4 sub 2", "{\"blocks\": [11, 13]}"},
      {"main 3  orientation 0  sub 0", "{\"blocks\": [6, 7, 8]}"},
      {"sub 7", "{\"blocks\": []}"},
      {"main x", "{\"error\": \"\\\"x\\\" is not a number from -2147483648 to 2147483647\"}"},
  };
  for (const auto& [text, json] : cases) EXPECT_EQ(found_rows_json(values, text), json) << text;
  std::vector<int32_t> edited = values;
  edited[2 * row_values + main_index_column] = 4;
  EXPECT_EQ(found_rows_json(edited, "main 4"), "{\"blocks\": [2, 9, 10, 11, 13]}");
}

namespace {

// The sample's static floor sheet as tilerip -png rips it, flattened to
// RGBA with every pixel of entry `entry` painted in a colour of no entry.
std::string repainted_floors(const temp_dir& dir, int entry, const rgb& colour) {
  palette6 pal;
  byte_buffer file;
  png_colours colours;
  const loaded_image sheet = load_image_file(dir / "sample-fs.png", pal, file, &colours);
  EXPECT_TRUE(sheet.bitmap);
  const image8* b = sheet.bitmap.get();
  return raw_png(b->w, b->h, 6, 8, false, [&](int x, int y, int c) {
    const int i = b->line[y][x];
    if (c == 3) return i == 0 ? 0 : 255;
    return int((i == entry ? colour : colours.entries[size_t(i)])[size_t(c)]);
  });
}

// A PNG's pixels as 8-bit RGBA rows, one after another.
std::string png_pixels(const std::string& png) {
  std::string rgba;
  std::string reason;
  const uint8_t* p = reinterpret_cast<const uint8_t*>(png.data());
  const size_t width = size_t(p[16]) << 24 | size_t(p[17]) << 16 | size_t(p[18]) << 8 | p[19];
  const image_fault fault = decode_png_rgba(
      p, png.size(),
      [&](int, int, int step, const uint8_t* row) {
        EXPECT_EQ(step, 1);
        rgba.append(reinterpret_cast<const char*>(row), width * 4);
        return true;
      },
      reason);
  EXPECT_EQ(fault, image_fault::none) << reason;
  return rgba;
}

// tileview's page of the DT1 file at dir/name, as pixels.
std::string viewed(const temp_dir& dir, const std::string& name, bool flags) {
  const ran view = run_in(dir, "tileview", name + "\n-pal\npalette.dat" + (flags ? "\n-flags" : ""));
  EXPECT_EQ(view.status, 0) << view.out;
  return png_pixels(read_file(dir / (name.substr(0, name.size() - 4) + "-view.png")));
}

// The kept view's page 0 asked for in pieces of the sizes given, joined.
std::string shown_in_pieces(const shown_view& view, std::vector<int64_t> pieces) {
  std::string rgba;
  int64_t top = 0;
  for (const int64_t n : pieces) {
    const std::vector<uint8_t> rows = shown_rows(view, 0, top, n);
    rgba.append(rows.begin(), rows.end());
    top += n;
  }
  return rgba;
}

}  // namespace

// Map to the palette shows the sheet tilepak -nearest would pack, and the
// lines it prints of it: taken in place of the sheet, it packs to the same
// bytes, dithered or not.
TEST(PictureJson, AMappedSheetPacksAsTilepakNearest) {
  for (const bool dither : {false, true}) {
    SCOPED_TRACE(dither);
    temp_dir dir;
    ripped_table(dir);
    write_file(dir / "sample-fs.png", repainted_floors(dir, 20, {250, 20, 160}));
    const ran nearest =
        run_in(dir, "tilepak", std::string("sample.txt\n-pal\npalette.dat\n") +
                                   (dither ? "-dither" : "-nearest"));
    ASSERT_EQ(nearest.status, 0) << nearest.out;
    const std::string want = read_file(dir / "NEW_sample.dt1");

    char here[4096];
    ASSERT_TRUE(getcwd(here, sizeof here));
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    const std::string json =
        map_sheet_json("sample-fs.png", "fs", "sample.txt", "palette.dat", dither, "mapped.png");
    ASSERT_EQ(chdir(here), 0);
    ASSERT_EQ(json.rfind("{\"problem\": \"\", \"lines\": [\"sheet sample-fs.png: an RGBA image "
                         "without a palette; ",
                         0),
              0u)
        << json;
    // The lines are tilepak's, as JSON strings.
    const size_t moved = nearest.out.find("sheet sample-fs.png: ", nearest.out.find("RGBA"));
    const std::string line = nearest.out.substr(moved, nearest.out.find('\n', moved) - moved);
    EXPECT_NE(json.find(json_string(line + "\n")), std::string::npos) << json << "\n" << line;
    EXPECT_NE(json.find("\"moved\": {\"pixels\": "), std::string::npos) << json;

    write_file(dir / "sample-fs.png", read_file(dir / "mapped.png"));
    const ran taken = run_in(dir, "tilepak", "sample.txt\n-pal\npalette.dat");
    ASSERT_EQ(taken.status, 0) << taken.out;
    EXPECT_EQ(taken.out.find("moved"), std::string::npos) << taken.out;
    EXPECT_TRUE(read_file(dir / "NEW_sample.dt1") == want);
  }
}

TEST(PictureJson, RefusalsAreTheirMessages) {
  temp_dir dir;
  ripped_table(dir);
  write_file(dir / "filled.png",
             raw_png(200, 80, 2, 8, false, [](int, int, int c) { return c == 0 ? 250 : 3; }));
  const struct {
    const char* name;
    std::string json, problem;
  } cases[] = {
      {"a filled sheet",
       map_sheet_json(dir / "filled.png", "fs", "", dir / "palette.dat", false, dir / "out.png"),
       "sheet " + (dir / "filled.png") + ": no pixel is transparent: the program that saved it "
       "filled the background with colour (250, 3, 3), as Krita's indexed export does; save "
       "the sheet again keeping its transparent background"},
      {"no palette",
       map_sheet_json(dir / "sample-fs.png", "fs", "", dir / "none.dat", false, dir / "out.png"),
       "can't open palette : " + (dir / "none.dat")},
      {"no such code",
       map_sheet_json(dir / "sample-fs.png", "xx", "", dir / "palette.dat", false, dir / "out.png"),
       "unknown pcx code (xx)"},
      {"a wall of the wrong width",
       import_picture_json(dir / "filled.png", "wall", 1, 0, 0, 0, dir / "palette.dat", true, false,
                           dir / "out.dt1"),
       "picture " + (dir / "filled.png") + " is 200 pixels wide: a wall picture is 160 pixels "
       "wide, or a multiple of 160, one block a column"},
      {"no such kind",
       import_picture_json(dir / "filled.png", "roof", 15, 0, 0, 0, dir / "palette.dat", true,
                           false, dir / "out.dt1"),
       "a picture is imported as floor or wall, not roof"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.json, "{\"problem\": " + json_string(c.problem) + ", \"lines\": []}");
  }
  EXPECT_FALSE(file_exists(dir / "out.png"));
  EXPECT_FALSE(file_exists(dir / "out.dt1"));
}

// An imported picture's blocks are a DT1 file of their own, with where
// each lies in the picture.
TEST(PictureJson, APictureImported) {
  temp_dir dir;
  copy_sample(dir);
  // Diamonds at x 0 and 160 of the grid's first row, 80 and 240 of its second.
  write_file(dir / "floor.png", raw_png(400, 120, 2, 8, false, [](int x, int y, int c) {
               return c == 0 ? x : c == 1 ? y : 77;
             }));
  const std::string json = import_picture_json(dir / "floor.png", "floor", 0, 9, 1, 2,
                                               dir / "palette.dat", true, false, dir / "new.dt1");
  EXPECT_EQ(json.rfind("{\"problem\": \"\", \"lines\": [\"picture " + dir.path() +
                           "/floor.png: 4 floors cut on the floor grid; 0 transparent pixels "
                           "inside the floors left as holes\\u000a\", \"picture ",
                       0),
            0u)
      << json;
  EXPECT_NE(json.find("\"box\": [160, 80], \"blocks\": [[0, 0], [160, 0], [80, 40], [240, 40]], "
                      "\"skipped\": [], \"holes\": 0, \"moved\": {\"pixels\": "),
            std::string::npos)
      << json;
  dt1_model model;
  const std::string dt1 = read_file(dir / "new.dt1");
  model.file.assign(dt1.begin(), dt1.end());
  load_dt1(model, 0);
  ASSERT_EQ(model.blocks.size(), 4u);
  EXPECT_EQ(model.blocks[3].header.main_index, 9);
}

// The view kept for the page, asked for a few rows at a time from any row,
// is tileview's page of the file tilepick writes.
TEST(ShownView, RowsInPiecesAreTileviewsPage) {
  temp_dir dir;
  copy_sample(dir);
  palette_bytes palette;
  ASSERT_TRUE(read_palette_bytes(dir / "palette.dat", palette));
  for (const bool flags : {false, true}) {
    SCOPED_TRACE(flags);
    shown_view view;
    const std::vector<std::string> args = {"out.dt1", "sample.dt1", "-blocks", "0-2,4-13,5,1"};
    std::string json;
    in_dir(dir, [&] { json = show_picked(args, flags, palette, nullptr, view); });
    ASSERT_EQ(run_in(dir, "tilepick", "out.dt1\nsample.dt1\n-blocks\n0-2,4-13,5,1").status, 0);
    std::string read;
    in_dir(dir, [&] { read = view_json("out.dt1", flags); });
    EXPECT_EQ(json, read);
    const std::string want = viewed(dir, "out.dt1", flags);
    ASSERT_EQ(view.pages.size(), 1u);
    const int64_t height = view.pages[0].height;
    ASSERT_EQ(int64_t(want.size()), view.pages[0].width * height * 4);
    // Pieces that start and end inside captions, blocks and bands.
    EXPECT_TRUE(shown_in_pieces(view, {height}) == want);
    EXPECT_TRUE(shown_in_pieces(view, {1, 127, 200, 333, height}) == want);
    EXPECT_TRUE(shown_rows(view, 0, height - 2, 10).size() == size_t(view.pages[0].width) * 2 * 4);
  }
}

// With the page's edited rows, the view kept is the view of the file that
// tilepak packs from them, and its table stays the picked set's own.
TEST(ShownView, EditedRowsAreDrawnAsTheyWouldBePacked) {
  temp_dir dir;
  copy_sample(dir);
  ASSERT_EQ(run_in(dir, "tilepick", "picked.dt1\nsample.dt1\n-blocks\n13-0").status, 0);
  ASSERT_EQ(run_in(dir, "tilerip", "picked.dt1\n-pal\npalette.dat\n-png").status, 0);
  const std::string picked_table = read_file(dir / "picked.txt");
  std::vector<int32_t> rows = values_of(rows_json(picked_table, "picked.txt"));
  rows[1 * row_values + main_index_column] = 7;  // a wall to a group of its own
  rows[5 * row_values + orientation_column] = 1;  // a floor made a wall
  rows[5 * row_values + 13] = 0xFF;               // every bit of cell 11
  rows[6 * row_values + 11] = 9;                  // frame_rarity, in its caption
  write_file(dir / "picked.txt", table_text_of(rows));
  const ran pak = run_in(dir, "tilepak", "picked.txt\n-pal\npalette.dat");
  ASSERT_EQ(pak.status, 0) << pak.out;
  palette_bytes palette;
  ASSERT_TRUE(read_palette_bytes(dir / "palette.dat", palette));
  const auto pages_of = [](const std::string& json) {
    const size_t at = json.find("\"pages\"");
    return json.substr(at, json.find("\"blocks\"") - at);
  };
  for (const bool flags : {false, true}) {
    SCOPED_TRACE(flags);
    shown_view view;
    std::string json, read;
    in_dir(dir, [&] { json = show_picked({"NEW_picked.dt1", "picked.dt1"}, flags, palette, &rows, view); });
    in_dir(dir, [&] { read = view_json("NEW_picked.dt1", flags); });
    EXPECT_EQ(pages_of(json), pages_of(read));
    const std::vector<json_box> a = boxes_of(json), b = boxes_of(read);
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i)
      EXPECT_TRUE(a[i].block == b[i].block && a[i].x == b[i].x && a[i].y == b[i].y &&
                  a[i].w == b[i].w && a[i].h == b[i].h) << i;
    EXPECT_EQ(values_of(json.substr(0, json.find("\"pages\""))),
              values_of(rows_json(picked_table, "picked.txt")));
    EXPECT_TRUE(shown_in_pieces(view, {50, view.pages[0].height}) ==
                viewed(dir, "NEW_picked.dt1", flags));
  }
  rows.pop_back();
  shown_view view;
  EXPECT_THROW(in_dir(dir, [&] { show_picked({"x.dt1", "picked.dt1"}, false, palette, &rows, view); }),
               std::invalid_argument);
}
