/*
 * Checks the block table's text form: format_block_line prints a block_row as one tab-separated
 * line of 38 columns, and scan_row reads rows back from a table_text cursor. scan_row returns how
 * many columns it converted: 38 for a whole row, and -1 when only whitespace is left. When a row
 * stops short, it leaves a message in the cursor's fault. skip_heading_row and sheet_kind_of are
 * checked on their own. Each test builds its text, scans or prints it, and compares the columns or
 * the printed line.
 */
#include "block_table.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

block_row sample_row() {
  block_row r;
  r.block = 6;
  r.pcx_file = "fs";
  r.pcx_x = 160;
  r.pcx_y = 80;
  r.direction = 3;
  r.roof_y = -1;
  r.tile_sound = 255;
  r.animated = 0;
  r.orientation = 0;
  r.main_index = 12;
  r.sub_index = -3;
  r.frame_rarity = 1;
  r.unknown = 42;
  // Giving flag k the value k shows, in the printed line, which flag each column holds.
  for (int k = 0; k < flag_count; ++k) r.flags[size_t(k)] = k;
  return r;
}

// Scans one row from text and returns scan_row's count of converted columns, copying the cursor's
// fault message out when one is asked for.
int scan(const std::string& text, block_row& row, std::string* fault = nullptr) {
  table_text t{text};
  const int n = scan_row(t, row);
  if (fault) *fault = t.fault;
  return n;
}

}  // namespace

TEST(BlockTable, HeadingLineNamesTheColumns) {
  EXPECT_EQ(std::string(table_heading_line),
            "*block\tpcx_file\tpcx_x\tpcx_y\tdirection\troof_y\ttile_sound\tanimated\t"
            "orientation\tmain_index\tsub_index\tframe_rarity\tunknown\t11\t12\t13\t14\t15\t"
            "21\t22\t23\t24\t25\t31\t32\t33\t34\t35\t41\t42\t43\t44\t45\t51\t52\t53\t54\t55\n");
  // Rebuilding the heading from column_names ties the two together: each name is followed by a
  // tab, and the last tab becomes the newline.
  std::string joined = "*";
  for (const char* name : column_names) joined += std::string(name) + "\t";
  joined.back() = '\n';
  EXPECT_EQ(joined, table_heading_line);
}

TEST(BlockTable, PrintedLine) {
  // Flag columns print in the order flags[20..24], [15..19], [10..14], [5..9], [0..4]. Column ab
  // holds flags[(5 - a) * 5 + b - 1], so column 11 is flags[20] = 20 and column 55 is flags[4] =
  // 4. The unknown field prints as 0x with eight upper-case hex digits, so 42 prints as
  // 0x0000002A.
  EXPECT_EQ(format_block_line(sample_row()),
            "6\tfs\t160\t80\t3\t-1\t255\t0\t0\t12\t-3\t1\t0x0000002A"
            "\t20\t21\t22\t23\t24\t15\t16\t17\t18\t19\t10\t11\t12\t13\t14"
            "\t5\t6\t7\t8\t9\t0\t1\t2\t3\t4\n");
}

// Every 32-bit field at its widest, eleven characters: nothing is cut.
TEST(BlockTable, PrintedLineOfTheWidestValues) {
  block_row r;
  r.pcx_file = "wd";
  for (int32_t* field : {&r.block, &r.pcx_x, &r.pcx_y, &r.direction, &r.roof_y, &r.tile_sound,
                         &r.animated, &r.orientation, &r.main_index, &r.sub_index,
                         &r.frame_rarity})
    *field = INT32_MIN;
  r.unknown = UINT32_MAX;
  r.flags.fill(INT32_MIN);
  // block, pcx_file, ten more signed fields, unknown and 25 flags make 38 columns. INT32_MIN is
  // the longest signed value, at eleven characters.
  std::string expected = "-2147483648\twd";
  for (int i = 0; i < 10; ++i) expected += "\t-2147483648";
  expected += "\t0xFFFFFFFF";
  for (int i = 0; i < 25; ++i) expected += "\t-2147483648";
  EXPECT_EQ(format_block_line(r), expected + "\n");
}

TEST(BlockTable, FlagColumnsElevenAndFiftyFive) {
  block_row r;
  r.pcx_file = "wu";
  r.flags[20] = 7;
  r.flags[4] = 9;
  const std::string line = format_block_line(r);
  // Flag 20 sits right after the unknown column and flag 4 ends the line, so both ends of the flag
  // order are checked and then read back.
  EXPECT_NE(line.find("0x00000000\t7\t0\t0\t0\t0\t"), std::string::npos);
  EXPECT_EQ(line.substr(line.size() - 3), "\t9\n");
  block_row back;
  ASSERT_EQ(scan(line, back), 38);
  EXPECT_EQ(back.flags[20], 7);
  EXPECT_EQ(back.flags[4], 9);
}

TEST(BlockTable, PrintThenScanGivesTheRowBack) {
  const block_row r = sample_row();
  block_row back;
  // 38 converted columns means the whole row was read, and printing it again must give the same
  // line.
  ASSERT_EQ(scan(format_block_line(r), back), 38);
  EXPECT_EQ(format_block_line(back), format_block_line(r));
}

TEST(BlockTable, LineBreaksCarryNoMeaning) {
  std::string line = format_block_line(sample_row());
  std::string joined = line;
  // joined puts two rows on one line, spread puts every column on its own line, and crlf ends the
  // row with \r\n. Each must scan to the same row.
  joined.back() = ' ';
  joined += line;
  std::string spread = line;
  for (char& c : spread)
    if (c == '\t') c = '\n';
  std::string crlf = line;
  crlf.insert(crlf.size() - 1, "\r");
  for (const std::string& text : {joined, spread, crlf}) {
    table_text t{text};
    block_row a, b;
    EXPECT_EQ(scan_row(t, a), 38);
    EXPECT_EQ(format_block_line(a), line);
    if (text == joined) {
      EXPECT_EQ(scan_row(t, b), 38);
    }
    // After the last row only whitespace remains, which scan_row reports as -1.
    EXPECT_EQ(scan_row(t, b), -1);
  }
}

TEST(BlockTable, NumberNotations) {
  struct number_case {
    const char* token;
    int32_t value;
    const char* left;  // what the next column, pcx_file, reads
  };
  // Numbers take C prefixes: a leading 0 means octal and 0x or 0X means hex, so 08 reads 0 and
  // leaves 8 for pcx_file, and 12abc leaves abc. Values wrap to 32 bits: 4294967295 reads as -1
  // and -4294967295 reads as 1.
  const number_case cases[] = {
      {"010", 8, ""},         {"0x1F", 31, ""},   {"-0x10", -16, ""},
      {"08", 0, "8"},         {"+7", 7, ""},      {"0X1f", 31, ""},
      {"65535", 65535, ""},   {"4294967295", -1, ""},
      {"0xFFFFFFFF", -1, ""}, {"-4294967295", 1, ""},
      {"-2147483648", INT32_MIN, ""},
      {"12abc", 12, "abc"},
  };
  for (const number_case& c : cases) {
    const std::string text = c.token;
    table_text t{text};
    block_row r;
    EXPECT_GE(scan_row(t, r), 1) << c.token;
    EXPECT_EQ(r.block, c.value) << c.token;
    EXPECT_EQ(r.pcx_file, c.left) << c.token;
  }
}

TEST(BlockTable, UnknownColumn) {
  const std::string before = "0 fs 0 0 3 0 0 0 0 0 0 0 ";
  const std::string flags = " 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0";
  // The unknown column needs a lower-case 0x, and space may follow it before the digits.
  for (const char* digits : {"0x2a", "0x2A", "0x0000002a", "0x 2A"}) {
    block_row r;
    ASSERT_EQ(scan(before + digits + flags, r), 38) << digits;
    EXPECT_EQ(r.unknown, 42u);
  }
  block_row r;
  std::string fault;
  // Without that prefix the row stops after the twelve columns before unknown, and fault names the
  // column.
  EXPECT_EQ(scan(before + "2A" + flags, r, &fault), 12);
  EXPECT_NE(fault.find("column unknown"), std::string::npos);
  EXPECT_EQ(scan(before + "0X2A" + flags, r), 12);
  // A ninth character belongs to the next column, shifting the rest by one;
  // a sign counts as one of the eight.
  struct width_case {
    const char* token;
    uint32_t value;
    int next;  // what the first flag column reads
  };
  // 0x123456789 keeps 0x12345678 and gives 9 to flag column 11 (flags[20]). The shifted row then
  // has its last 0 left over, which the next scan reads as a row of one column.
  const width_case widths[] = {
      {"0x123456789", 0x12345678u, 9},
      {"0x-12345678", 0u - 0x1234567u, 8},
  };
  for (const width_case& c : widths) {
    const std::string shifted = before + c.token + flags;
    table_text t{shifted};
    EXPECT_EQ(scan_row(t, r), 38) << c.token;
    EXPECT_EQ(r.unknown, c.value) << c.token;
    EXPECT_EQ(r.flags[20], c.next) << c.token;
    EXPECT_EQ(scan_row(t, r), 1) << c.token;
  }
  // 0x-1 is -1 taken to 32 bits, 0xFFFFFFFF.
  ASSERT_EQ(scan(before + "0x-1" + flags, r), 38);
  EXPECT_EQ(r.unknown, 0xFFFFFFFFu);
}

TEST(BlockTable, ShortRowsSayWhy) {
  struct fault_case {
    std::string text;
    int converted;
    const char* fault;
  };
  // converted counts the columns read before the fault: 0 fs 1 2 stops at direction, the fifth
  // column, with 4 converted.
  const fault_case cases[] = {
      {"0 fs 1 2", 4, "row cut short, column direction missing"},
      {"0", 1, "row cut short, column pcx_file missing"},
      {"x", 0, "bad value (x) in column block"},
      {"0 fs 1 two 3", 3, "bad value (two) in column pcx_y"},
      {"0 abcdefghijklmnopqrst 0", 1,
       "pcx code of 20 characters or more (abcdefghijklmnopqrst)"},
  };
  for (const fault_case& c : cases) {
    block_row r;
    std::string fault;
    EXPECT_EQ(scan(c.text, r, &fault), c.converted) << c.text;
    EXPECT_EQ(fault, c.fault) << c.text;
  }
  block_row r;
  std::string fault;
  // A pcx code of 19 characters is accepted, while one of 20 is refused.
  EXPECT_EQ(scan("0 abcdefghijklmnopqrs", r, &fault), 2);  // 19 fit
  EXPECT_EQ(scan(" \n\t ", r), -1);
}

TEST(BlockTable, NumbersBeyond32BitsDoNotConvert) {
  // Values of 2^32 and more, by value or by length, do not convert at all, unlike 4294967295,
  // which wraps.
  for (const std::string& token :
       {std::string("4294967296"), std::string("-0x100000000"), std::string(10000, '7')}) {
    block_row r;
    std::string fault;
    EXPECT_EQ(scan(token, r, &fault), 0);
    EXPECT_EQ(fault.substr(0, 11), "bad value (") << token;
  }
}

TEST(BlockTable, LongTokensAreShortenedInMessages) {
  block_row r;
  std::string fault;
  scan("0 fs " + std::string(10000, 'z'), r, &fault);
  // Fault messages stay under 100 characters even when the bad token is 10000 characters long.
  EXPECT_LT(fault.size(), 100u);
}

TEST(BlockTable, HeadingRow) {
  const std::string heading = std::string(table_heading_line) + "0";
  table_text t{heading};
  // skip_heading_row counts the heading's words, 38 here, and stops before the newline that ends
  // them.
  EXPECT_EQ(skip_heading_row(t), 38);
  EXPECT_EQ(t.text.substr(t.pos), "\n0");
  table_text blank{" \r\n "};
  EXPECT_EQ(skip_heading_row(blank), -1);
  table_text few{"a b c"};
  // The words are not compared with the column names: a b c passes with 3 words and no fault. A
  // word of 79 characters is accepted, while one of 80 stops the count at 2 with a fault.
  EXPECT_EQ(skip_heading_row(few), 3);
  EXPECT_TRUE(few.fault.empty());
  const std::string words = "a " + std::string(79, 'w') + " " + std::string(80, 'v');
  table_text long_word{words};
  EXPECT_EQ(skip_heading_row(long_word), 2);
  EXPECT_NE(long_word.fault.find("80 characters or more"), std::string::npos);
}

TEST(SheetKinds, ExactCodes) {
  // Codes match exactly, with no case folding and no trimmed spaces; anything else gives -1.
  EXPECT_EQ(sheet_kind_of("fa"), sheet_fa);
  EXPECT_EQ(sheet_kind_of("fs"), sheet_fs);
  EXPECT_EQ(sheet_kind_of("wu"), sheet_wu);
  EXPECT_EQ(sheet_kind_of("wd"), sheet_wd);
  EXPECT_EQ(sheet_kind_of("FA"), -1);
  EXPECT_EQ(sheet_kind_of(""), -1);
  EXPECT_EQ(sheet_kind_of("fa "), -1);
}
