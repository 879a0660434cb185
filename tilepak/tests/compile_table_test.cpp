/*
 * Runs compile_table and read_rows end to end. Tables are written from block_row values by
 * table_text_of and compiled against in-memory sheets into a memory DT1, which is then decoded
 * header by header. error_of turns the fatal_error that ends a run into its message, so the tests
 * compare exact text. Offsets follow a 276-byte file header and a 96-byte header per block.
 */
#include "compile_table.h"

#include <gtest/gtest.h>

#include "dt1.h"
#include "fatal.h"
#include "fixtures.h"

namespace {

// owned must outlive view, because view keeps only raw pointers into it. Every sheet starts blank,
// and each is named "t-<code>.pcx" for messages.
struct test_sheets {
  std::array<bitmap_ptr, sheet_kinds> owned;
  pak_sheets view;
  test_sheets() {
    owned[sheet_fa] = filled_sheet(800, 80);
    owned[sheet_fs] = filled_sheet(800, 160);
    owned[sheet_wu] = filled_sheet(320, 128);
    owned[sheet_wd] = filled_sheet(160, 256);
    for (int k = 0; k < sheet_kinds; ++k) {
      view.bitmap[size_t(k)] = owned[size_t(k)].get();
      view.name[size_t(k)] = std::string("t-") + sheet_codes[size_t(k)] + ".pcx";
    }
  }
};

// Compiles under the name "t.ini", which every error message quotes.
byte_buffer compile(const std::string& text, pak_sheets& sheets) {
  memory_dt1_output out;
  compile_table(text, "t.ini", sheets, out);
  return out.bytes;
}

// The message a table error ends the run with.
std::string error_of(const std::string& text, pak_sheets& sheets) {
  try {
    compile(text, sheets);
  } catch (const fatal_error& e) {
    return e.what();
  }
  // Returned on success, so an expected error shows up as a plain string mismatch.
  return "no error";
}

// Builds n upper-wall rows numbered 0 to n - 1, which is the order the table requires.
std::string rows_text(int n) {
  std::vector<block_row> rows;
  for (int i = 0; i < n; ++i) rows.push_back(table_row(i, "wu"));
  return table_text_of(rows);
}

}  // namespace

// A DT1 of no blocks is refused when read back, so a table that is only its
// heading, or a short text that is not a table at all, is refused here.
TEST(CompileTable, NoBlockLine) {
  const std::string heading = table_heading_line;
  const std::string texts[] = {
      heading,
      heading.substr(0, heading.size() - 1),   // no line break after it
      heading + "\r\n \t\n",                  // white space after it
      "a b c",
      "Sheets for act 1.\nPack them with the table.\n",
      heading.substr(0, heading.find("\t31")),  // fewer than 38 words
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    test_sheets sheets;
    EXPECT_EQ(error_of(text, sheets.view), "no block line in t.ini\n");
    // read_rows refuses the same texts and names whatever path it was given.
    try {
      read_rows(text, "dir/a table.txt");
      ADD_FAILURE() << "read";
    } catch (const fatal_error& e) {
      EXPECT_STREQ(e.what(), "no block line in dir/a table.txt\n");
    }
  }
}

TEST(CompileTable, AllFourKindsByteForByte) {
  test_sheets sheets;
  // Fills the whole second floor box, so block 1 becomes 25 raw diamonds.
  fill_rect(sheets.owned[sheet_fs].get(), 160, 80, 319, 159, 7);  // block 1
  put_pixel(sheets.owned[sheet_fa].get(), 64 + 16, 7, 9);
  fill_rect(sheets.owned[sheet_wu].get(), 160 + 32, 96, 160 + 63, 127, 4);
  fill_rect(sheets.owned[sheet_wd].get(), 0, 128, 31, 159, 5);

  std::vector<block_row> rows = {table_row(0, "fa"), table_row(1, "fs", 160, 80),
                                 table_row(2, "wu", 160), table_row(3, "wd"),
                                 table_row(4, "wu")};
  rows[0].roof_y = 65535;
  rows[0].tile_sound = 300;
  rows[0].unknown = 0xDEADBEEF;
  rows[0].flags[20] = 7;
  rows[0].flags[4] = 9;
  rows[2].direction = -5;
  rows[2].frame_rarity = 12;
  const byte_buffer dt1 = compile(table_text_of(rows), sheets.view);

  const byte_source src{dt1.data(), int64_t(dt1.size())};
  const dt1_header h = decode_dt1_header(src, 0);
  EXPECT_EQ(h.block_count, 5);
  // The first sub-tile data starts after 5 block headers: 276 + 480 = 756. Each block's data then
  // follows the previous block's, as expected_offset tracks.
  int64_t expected_offset = 276 + 5 * 96;
  struct expected_block {
    int32_t count, height, width, first_format;
  };
  const expected_block expected[] = {
      {1, -128, 160, format_rle_floor}, {25, -128, 160, format_raw_diamond},
      {1, -64, 64, format_rle_wall},    {1, -32, 32, format_rle_wall},
      {0, 0, 0, 0},
  };
  for (int i = 0; i < 5; ++i) {
    const block_header b = decode_block_header(src, 276 + 96 * i);
    EXPECT_EQ(b.subtiles_offset, expected_offset) << i;
    EXPECT_EQ(b.subtile_count, expected[i].count) << i;
    EXPECT_EQ(b.height, expected[i].height) << i;
    EXPECT_EQ(b.width, expected[i].width) << i;
    if (b.subtile_count > 0) {
      EXPECT_EQ(decode_subtile_header(src, b.subtiles_offset).format,
                expected[i].first_format)
          << i;
    }
    expected_offset += b.subtiles_length;
  }
  EXPECT_EQ(size_t(expected_offset), dt1.size());

  const block_header b0 = decode_block_header(src, 276);
  // roof_y 65535 is stored as two 0xFF bytes at offsets 4 and 5 of the block header.
  EXPECT_EQ(dt1[276 + 4], 0xFF);
  EXPECT_EQ(dt1[276 + 5], 0xFF);
  // Only the low byte of 300 is kept, which is 44.
  EXPECT_EQ(b0.tile_sound, 300 & 0xFF);
  EXPECT_EQ(b0.unknown, 0xDEADBEEFu);
  EXPECT_EQ(b0.subtile_flags[20], 7);
  EXPECT_EQ(b0.subtile_flags[4], 9);
  EXPECT_EQ(b0.direction, 3);
  EXPECT_EQ(b0.animated, 1);
  const block_header b2 = decode_block_header(src, 276 + 2 * 96);
  EXPECT_EQ(b2.direction, -5);
  EXPECT_EQ(b2.frame_rarity, 12);
  EXPECT_EQ(decode_block_header(src, 276 + 3 * 96).orientation, 16);
}

TEST(CompileTable, BlocksWithoutSubtiles) {
  test_sheets sheets;
  const byte_buffer dt1 = compile(rows_text(3), sheets.view);
  ASSERT_EQ(dt1.size(), 276u + 3 * 96);
  const byte_source src{dt1.data(), int64_t(dt1.size())};
  // All three empty blocks point to the end of the headers, 276 + 288 = 564.
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(decode_block_header(src, 276 + 96 * i).subtiles_offset, 276 + 3 * 96);

  // An empty lower wall is 128 pixels tall, and the file holds it negative.
  const byte_buffer lower = compile(table_text_of({table_row(0, "wd")}), sheets.view);
  ASSERT_EQ(lower.size(), 276u + 96);
  const block_header b = decode_block_header({lower.data(), int64_t(lower.size())}, 276);
  EXPECT_EQ(b.subtile_count, 0);
  EXPECT_EQ(b.height, -128);
}

TEST(CompileTable, TableErrors) {
  test_sheets sheets;
  std::vector<block_row> rows = {table_row(0, "wu"), table_row(2, "wu")};
  // Line numbers count rows after the heading; the second row should be block 1, and the message
  // quotes that expected number first.
  EXPECT_EQ(error_of(table_text_of(rows), sheets.view),
            "error in the .ini file\nblock number is not what it ought to be\n"
            "(1 instead of 2), at line 2\n");
  // Codes are case-sensitive, so "FA" is unknown.
  rows = {table_row(0, "wu"), table_row(1, "FA")};
  EXPECT_EQ(error_of(table_text_of(rows), sheets.view),
            "error in the .ini file\nunknown pcx code (FA), at line 2\n");
  EXPECT_EQ(error_of(std::string(table_heading_line) + "0 wu 0 0 0\n", sheets.view),
            "error in the .ini file\nrow cut short, column roof_y missing, at line 1\n");
  EXPECT_EQ(error_of(std::string(table_heading_line) + "0 wu q", sheets.view),
            "error in the .ini file\nbad value (q) in column pcx_x, at line 1\n");
  // A text of only white space ends with "closing t.ini" rather than a block-line error.
  EXPECT_EQ(error_of(" \n\t\r\n", sheets.view), "closing t.ini\n");
  // The overlong word is quoted by its first 40 characters followed by "...".
  EXPECT_EQ(error_of("h " + std::string(80, 'x'), sheets.view),
            "error in the .ini file\nheading word of 80 characters or more (" +
                std::string(40, 'x') + "...), in the heading row\n");
}

// A bad token in the middle stops the run at its own row, not 32000 rows on.
TEST(CompileTable, MalformedRowNeverBecomesABlock) {
  test_sheets sheets;
  std::string text = rows_text(3);
  // The offset +6 skips "\n2\twu\t" and lands on the pcx_x value.
  text.replace(text.find("\n2\twu\t0\t0") + 6, 1, "x");
  EXPECT_EQ(error_of(text, sheets.view),
            "error in the .ini file\nbad value (x) in column pcx_x, at line 3\n");
}

TEST(CompileTable, MissingAndForeignSheets) {
  test_sheets sheets;
  // A missing sheet goes unnoticed until some row names its kind.
  sheets.view.bitmap[sheet_wd] = nullptr;
  EXPECT_EQ(compile(rows_text(1), sheets.view).size(), 276u + 96);
  const std::vector<block_row> rows = {table_row(0, "wd")};
  EXPECT_EQ(error_of(table_text_of(rows), sheets.view),
            "error in the .ini file\nsheet t-wd.pcx could not be loaded, at line 1\n");
}

// A sub-tile's y holds 16 bits: an upper wall reaches at most 32768 above
// its foot, a lower wall 32767 below its origin at 96 (its cell at 32832).
TEST(CompileTable, WallCellsWhoseYPasses16Bits) {
  // wu: 0 - 32768 fits, but 0 - 32769 does not. wd: the pixel at 32863 lies in the cell at 32832,
  // giving 32832 - 96 = 32736. A 32865-pixel sheet has a partial row at 32864, giving 32768, which
  // is one past the range.
  const struct {
    const char* code;
    int height;
    int point_y;  // -1: none, so only a partial last row is present
    int y;        // the first sub-tile's y when it fits
    std::string error;
  } cases[] = {
      {"wu", 32768, 0, -32768, ""},
      {"wu", 32769, 0, 0,
       "sheet t-wu.pcx is too tall: the cell at y 0 lies -32769 pixels from the "
       "block's origin, outside the -32768 to 32767 a sub-tile holds"},
      {"wd", 32864, 32863, 32736, ""},
      {"wd", 32865, -1, 0,
       "sheet t-wd.pcx is too tall: the cell at y 32864 lies 32768 pixels from the "
       "block's origin, outside the -32768 to 32767 a sub-tile holds"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.code) + " " + std::to_string(c.height));
    test_sheets sheets;
    const int kind = sheet_kind_of(c.code);
    bitmap_ptr tall = filled_sheet(160, c.height);
    if (c.point_y >= 0) put_pixel(tall.get(), 0, c.point_y, 9);
    sheets.view.bitmap[size_t(kind)] = tall.get();
    const std::string table = table_text_of({table_row(0, c.code)});
    if (!c.error.empty()) {
      EXPECT_EQ(error_of(table, sheets.view),
                "error in the .ini file\n" + c.error + ", at line 1\n");
      continue;
    }
    const byte_buffer dt1 = compile(table, sheets.view);
    const byte_source src{dt1.data(), int64_t(dt1.size())};
    const block_header b = decode_block_header(src, 276);
    ASSERT_EQ(b.subtile_count, 1);
    EXPECT_EQ(decode_subtile_header(src, b.subtiles_offset).y, c.y);
  }
}

TEST(ReadRows, RowLimit) {
  const std::string full = rows_text(max_rows);
  // Exactly max_rows rows are read, even with blank lines following them.
  EXPECT_EQ(read_rows(full + "\n \n", "t.ini").size(), size_t(max_rows));
  try {
    read_rows(rows_text(max_rows + 1), "t.ini");
    FAIL();
  } catch (const fatal_error& e) {
    EXPECT_STREQ(e.what(), "can't read line 32001: max is 32000, need recompilation\n");
  }
}
