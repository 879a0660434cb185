/*
 * Tests extraction on DT1 files built in memory: how output names are derived, how blocks fall
 * into the four sheet kinds, where each block lands, how large each sheet gets, what is drawn
 * where, and when a sheet too large for a PCX file is refused. extract_blocks builds a file from
 * fixture blocks, loads it and runs extract with the output name "x". It keeps model and result
 * together so the sheets can be read afterwards. size_of, table_lines and placement read that
 * result back as sheet dimensions, table rows, and the code and position fields of a row.
 */
#include "extract.h"

#include <gtest/gtest.h>

#include "dt1_fixture.h"
#include "fatal.h"
#include "fixtures.h"

namespace {

// The model and result share one heap object, so a test can hold both and replace the pair as a
// whole.
struct extracted {
  dt1_model model;
  extraction result;
};

std::unique_ptr<extracted> extract_blocks(std::vector<fixture_block> blocks,
                                          byte_buffer extra = {}) {
  auto e = std::make_unique<extracted>();
  e->model.file = make_dt1(std::move(blocks));
  // Optional extra bytes are appended after the built file before it is loaded.
  e->model.file.insert(e->model.file.end(), extra.begin(), extra.end());
  load_dt1(e->model, max_walls_per_sheet + 1);
  extract(e->model, "x", e->result);
  return e;
}

// Returns the fatal_error message, or "extracted" when extraction succeeds; a successful result is
// thrown away.
std::string extract_error(std::vector<fixture_block> blocks) {
  try {
    extract_blocks(std::move(blocks));
  } catch (const fatal_error& e) {
    return e.what();
  }
  return "extracted";
}

struct size_wh {
  int w, h;
  bool operator==(const size_wh& o) const { return w == o.w && h == o.h; }
};
size_wh size_of(const extracted& e, int kind) {
  image8* b = e.result.sheets[size_t(kind)].get();
  // A kind with no sheet reads as 0 x 0.
  return b ? size_wh{b->w, b->h} : size_wh{0, 0};
}

std::vector<std::string> table_lines(const std::string& table) {
  std::vector<std::string> lines;
  size_t start = 0;
  // Only lines ended by '\n' are collected, so any text after the last newline is dropped.
  for (size_t nl; (nl = table.find('\n', start)) != std::string::npos; start = nl + 1)
    lines.push_back(table.substr(start, nl - start));
  return lines;
}

// pcx_file, pcx_x and pcx_y of a table line.
std::string placement(const std::string& line) {
  size_t tab = 0;
  // After the loop, tab is one past the fourth tab, so the slice runs from just after the first
  // tab up to the fourth. For example, "3\tfs\t160\t0\t..." gives "fs\t160\t0".
  for (int i = 0; i < 4; ++i) tab = line.find('\t', tab) + 1;
  const size_t start = line.find('\t') + 1;
  return line.substr(start, tab - 1 - start);
}

}  // namespace

TEST(OutputNames, Rules) {
  struct name_case {
    const char* path;
    const char* name;
  };
  const name_case cases[] = {
      {"x.dt1", "x"},       {"maps\\x.dt1", "x"},   {"c:x.dt1", "x"},
      {"\\x.dt1", "x"},     {"maps/x.dt1", "maps/x"}, {"x.dt1.bak", "x.dt1"},
      {"abcde", "a"},
  };
  // The cases show the last four characters dropped, whatever they are, after anything up to a
  // backslash or a drive colon is stripped; a forward-slash directory is kept.
  for (const name_case& c : cases) EXPECT_EQ(output_name_of(c.path), c.name) << c.path;
  EXPECT_EQ(table_name_of("maps/x"), "maps/x.txt");
  EXPECT_EQ(sheet_name_of("x", sheet_wd), "x-wd.pcx");
  // Each of these leaves nothing once the prefix and the last four characters are removed.
  for (const char* too_short : {"a.dt", "", "maps\\.dt1", "c:abcd"})
    EXPECT_THROW(output_name_of(too_short), fatal_error) << too_short;
}

TEST(Classification, Rules) {
  struct class_case {
    int32_t direction, orientation;
    uint8_t animated;
    int kind, bits;
  };
  // In these cases, direction 3 with orientation 0, and direction 5 with orientation 15, are
  // floors split by the animated flag. Orientations 16 and 19 give lower walls whatever the flag.
  // 272 and 256 classify like 16 and 0, and direction 5 with orientation 0 is an upper wall.
  const class_case cases[] = {
      {3, 0, 1, sheet_fa, class_floor | class_animated_floor},
      {3, 0, 0, sheet_fs, class_floor | class_static_floor},
      {5, 15, 0, sheet_fs, class_floor | class_static_floor},
      {3, 1, 0, sheet_wu, class_wall | class_upper_wall},
      {5, 0, 0, sheet_wu, class_wall | class_upper_wall},
      {3, 16, 0, sheet_wd, class_wall | class_lower_wall},
      {1, 19, 1, sheet_wd, class_wall | class_lower_wall},
      {1, 272, 0, sheet_wd, class_wall | class_lower_wall},
      {1, 256, 0, sheet_wu, class_wall | class_upper_wall},
  };
  for (const class_case& c : cases) {
    loaded_block b;
    b.header.direction = c.direction;
    b.header.orientation = c.orientation;
    b.header.animated = c.animated;
    classify_block(b);
    EXPECT_EQ(b.kind, c.kind) << c.direction << " " << c.orientation;
    EXPECT_EQ(b.class_bits, c.bits) << c.direction << " " << c.orientation;
  }
}

TEST(Placement, SevenStaticFloors) {
  const auto e = extract_blocks(std::vector<fixture_block>(7, floor_block()));
  EXPECT_EQ(size_of(*e, sheet_fs), (size_wh{800, 160}));
  for (int k : {sheet_fa, sheet_wu, sheet_wd}) EXPECT_FALSE(e->result.sheets[size_t(k)]);
  const auto lines = table_lines(e->result.table);
  ASSERT_EQ(lines.size(), 8u);
  const char* expected[] = {"fs\t0\t0",   "fs\t160\t0", "fs\t320\t0", "fs\t480\t0",
                            "fs\t640\t0", "fs\t0\t80",  "fs\t160\t80"};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(placement(lines[size_t(i + 1)]), expected[i]);
}

TEST(Placement, FloorSheetSizes) {
  struct floor_case {
    int blocks;
    size_wh size;
  };
  for (const floor_case& c : {floor_case{1, {160, 80}}, {5, {800, 80}},
                              {6, {800, 160}}, {10, {800, 240}}, {14, {800, 240}}}) {
    const auto e = extract_blocks(std::vector<fixture_block>(size_t(c.blocks), floor_block(true)));
    EXPECT_EQ(size_of(*e, sheet_fa), c.size) << c.blocks;
  }
}

TEST(Placement, WallSheets) {
  // The three upper walls go side by side at x 0, 160 and 320, all at y 0, and the sheet comes out
  // 192 tall.
  auto e = extract_blocks({wall_block(-96), wall_block(-160), wall_block(-80)});
  EXPECT_EQ(size_of(*e, sheet_wu), (size_wh{480, 192}));
  const auto lines = table_lines(e->result.table);
  EXPECT_EQ(placement(lines[1]), "wu\t0\t0");
  EXPECT_EQ(placement(lines[3]), "wu\t320\t0");

  e = extract_blocks({wall_block(0, 16), wall_block(-32, 19)});
  EXPECT_EQ(size_of(*e, sheet_wd), (size_wh{320, 64}));
}

TEST(Placement, InterleavedKindsKeepFileOrder) {
  const auto e = extract_blocks({wall_block(-32), floor_block(), wall_block(-32, 16),
                                 floor_block(), wall_block(-32)});
  const auto lines = table_lines(e->result.table);
  ASSERT_EQ(lines.size(), 6u);
  // Row 3 is block 2, the first lower wall. Each kind counts its own slots, so the second floor
  // and the second upper wall both sit at x 160, while the table keeps file order.
  EXPECT_EQ(lines[3].substr(0, 2), "2\t");
  EXPECT_EQ(placement(lines[3]), "wd\t0\t0");
  EXPECT_EQ(placement(lines[4]), "fs\t160\t0");
  EXPECT_EQ(placement(lines[5]), "wu\t160\t0");
}

TEST(Placement, NoBlocksGivesTheHeadingAlone) {
  // With no blocks and ten zero bytes appended, the table is only the heading line and every sheet
  // is null.
  const auto e = extract_blocks({}, byte_buffer(10, 0));
  EXPECT_EQ(e->result.table, table_heading_line);
  for (const auto& s : e->result.sheets) EXPECT_FALSE(s);
}

// Upper walls stand on the bottom edge; lower walls hang from y 96.
TEST(Drawing, Origins) {
  fixture_block up = wall_block(-64), down = wall_block(-32, 16), fl = floor_block();
  up.subtiles.push_back(subtile(32, -32, format_rle_wall, {0, 1, 9}));
  down.subtiles.push_back(subtile(0, -96, format_rle_wall, {3, 1, 8}));
  fl.subtiles.push_back(subtile(64, 0, format_raw_diamond, byte_buffer(256, 6)));
  const auto e = extract_blocks({up, down, fl, fl});
  // The upper wall's sub-tile at y -32 lands on row 64, which is 96 - 32 on a 96-tall sheet. The
  // lower wall's sub-tile at -96 lands on row 0, its y plus 96.
  EXPECT_EQ(pixel_at(e->result.sheets[sheet_wu].get(), 32, 96 - 32), 9);
  EXPECT_EQ(pixel_at(e->result.sheets[sheet_wd].get(), 3, 0), 8);
  image8* fs = e->result.sheets[sheet_fs].get();
  // The second floor is in slot 160. Its diamond at x 64 is coloured 16 pixels in on row 7, but
  // the column just left of its box stays 0.
  EXPECT_EQ(pixel_at(fs, 160 + 64 + 16, 7), 6);
  EXPECT_EQ(pixel_at(fs, 160 + 63, 7), 0);
}

// A wall's sheet is tall enough for every point its sub-tiles put, not only
// for its stated height.
TEST(Drawing, WallSheetsHoldWhatTheyDraw) {
  byte_buffer cell(2 * 31, 0);  // 31 empty rows, then one run
  for (uint8_t b : {0, 1, 4, 0, 0}) cell.push_back(b);
  fixture_block lower = wall_block(-32, 16);  // top 128 pixels empty
  lower.subtiles.push_back(subtile(0, 128 - 96, format_rle_wall, cell));
  fixture_block upper = wall_block(-32);
  upper.subtiles.push_back(subtile(0, -200, format_rle_wall, {0, 1, 5}));
  const auto e = extract_blocks({lower, upper});
  // The lower wall's cell starts at row 32 + 96 = 128, and its run on row 31 of the cell is pixel
  // row 159, so the sheet grows to 160 even though the stated height is only 32.
  EXPECT_EQ(size_of(*e, sheet_wd), (size_wh{160, 160}));
  EXPECT_EQ(pixel_at(e->result.sheets[sheet_wd].get(), 0, 159), 4);
  // The upper wall's sub-tile at -200 makes the sheet 224 tall, and its pixel lands on row 224 -
  // 200.
  EXPECT_EQ(size_of(*e, sheet_wu), (size_wh{160, 224}));
  EXPECT_EQ(pixel_at(e->result.sheets[sheet_wu].get(), 0, 224 - 200), 5);

  // A lowest point on the first row of a cell still needs that row.
  fixture_block first_row = wall_block(-32, 16);
  first_row.subtiles.push_back(subtile(0, 128 - 96, format_rle_wall, {0, 1, 4, 0, 0}));
  const auto f = extract_blocks({first_row});
  EXPECT_EQ(size_of(*f, sheet_wd), (size_wh{160, 160}));
  EXPECT_EQ(pixel_at(f->result.sheets[sheet_wd].get(), 0, 128), 4);
}

TEST(Drawing, SheetsBeyondThePcxLimitAreRefused) {
  // 409 walls fit at 65440 pixels wide, while 410 would need 65600 and are refused.
  EXPECT_EQ(extract_error(std::vector<fixture_block>(409, wall_block(-32))), "extracted");
  EXPECT_EQ(extract_error(std::vector<fixture_block>(410, wall_block(-32))),
            "x-wu.pcx would be 65600 x 64 pixels, more than a pcx file can hold\n");
  // 4095 floors are refused at 800 x 65600.
  EXPECT_EQ(extract_error(std::vector<fixture_block>(4095, floor_block())),
            "x-fs.pcx would be 800 x 65600 pixels, more than a pcx file can hold\n");
  // A lower wall of -65504 needs 65536 rows and is refused, while -65503 needs 65535 and passes,
  // so 65535 is the largest side accepted.
  EXPECT_EQ(extract_error({wall_block(-65504, 16)}),
            "x-wd.pcx would be 160 x 65536 pixels, more than a pcx file can hold\n");
  std::unique_ptr<extracted> tallest;
  ASSERT_NO_THROW(tallest = extract_blocks({wall_block(-65503, 16)}));
  EXPECT_EQ(size_of(*tallest, sheet_wd), (size_wh{160, 65535}));
  // The INT32_MIN height comes out as 2147483680 rows in the message instead of wrapping.
  EXPECT_EQ(extract_error({wall_block(INT32_MIN)}),
            "x-wu.pcx would be 160 x 2147483680 pixels, more than a pcx file can hold\n");
}

TEST(Drawing, BlockCountTheFileCannotBack) {
  dt1_model model;
  model.file = make_dt1({});
  model.file.resize(1024);
  // INT32_MAX goes into the field at 268 of a 1 KB file, the field the hostile-input test names
  // "blocks". Extraction still ends with the upper-wall sheet's size error.
  put_i32_at(model.file, 268, INT32_MAX);
  load_dt1(model, max_walls_per_sheet + 1);
  extraction result;
  try {
    extract(model, "x", result);
    FAIL();
  } catch (const fatal_error& e) {
    EXPECT_EQ(std::string(e.what()).substr(0, 20), "x-wu.pcx would be 34");
  }
}
