/*
 * Tests parse_colormap on text and read_colormap on files. Tokens are read like scanf's %i:
 * decimal, octal after a leading 0, or hexadecimal after 0x. Any white space separates them,
 * exactly 256 values are needed, and anything after the 256th value is ignored. A failed reading
 * reports its fault, and count holds how many values came before it.
 */
#include "colormap.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "run.h"

namespace {

std::string repeated(const std::string& token, int n) {
  std::string s;
  // Each copy is followed by a space, so the text always ends in white space.
  for (int i = 0; i < n; ++i) s += token + " ";
  return s;
}

TEST(colormap, reads_tokens_like_percent_i) {
  struct test_case {
    const char* token;
    int32_t value;
  };
  const test_case cases[] = {
      {"0", 0},
      {"-0", 0},
      {"+7", 7},
      {"255", 255},
      {"010", 8},
      {"0777", 511},
      {"0x1F", 31},
      {"0X1f", 31},
      {"-0x10", -16},
      {"-1", -1},
      {"2147483647", INT32_MAX},
      {"-2147483648", INT32_MIN},
      {"-0x80000000", INT32_MIN},
  };
  for (const test_case& c : cases) {
    SCOPED_TRACE(c.token);
    // The token under test plus 255 ones makes exactly 256 values, and values[1] shows that
    // reading resumed right after the token.
    const colormap_reading r =
        parse_colormap(std::string(c.token) + " " + repeated("1", 255));
    ASSERT_EQ(r.fault, colormap_fault::none);
    EXPECT_EQ(r.values[0], c.value);
    EXPECT_EQ(r.values[1], 1);
  }
}

TEST(colormap, a_token_ends_where_its_digits_end) {
  // Octal stops at 8 and 9; a sign starts the next value.
  const colormap_reading r = parse_colormap("08 019 1-2 0x1fg " + repeated("5", 249));
  // "g" is not a value, so colour 7 has none.
  EXPECT_EQ(r.fault, colormap_fault::bad_value);
  // 08, 019, 1-2 and 0x1fg split into 0 8, 01 9, 1 -2 and 0x1f g, so count 7 is the number of
  // values before g.
  EXPECT_EQ(r.count, 7);
  const int32_t expected[] = {0, 8, 1, 9, 1, -2, 31};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(r.values[i], expected[i]) << i;

  // Without 0x1fg, the six values from the prefix plus 250 fives reach exactly 256.
  const colormap_reading ok = parse_colormap("08 019 1-2 " + repeated("5", 250));
  EXPECT_EQ(ok.fault, colormap_fault::none);
  EXPECT_EQ(ok.values[5], -2);
  EXPECT_EQ(ok.values[6], 5);
}

TEST(colormap, any_white_space_separates_values) {
  std::string text;
  // Each value whose index is a multiple of 3 is followed by tab, space, form feed and vertical
  // tab; the others are followed by CR LF.
  for (int i = 0; i < 256; ++i) text += std::to_string(i) + (i % 3 ? "\r\n" : "\t \f\v");
  const colormap_reading r = parse_colormap(text);
  ASSERT_EQ(r.fault, colormap_fault::none);
  for (int i = 0; i < 256; ++i) EXPECT_EQ(r.values[i], i);
}

TEST(colormap, ignores_everything_after_the_256th_value) {
  const colormap_reading r =
      parse_colormap(repeated("3", 255) + "4 5 six 0x 99999999999999999999");
  ASSERT_EQ(r.fault, colormap_fault::none);
  EXPECT_EQ(r.values[255], 4);
}

TEST(colormap, refuses_short_files_and_bad_tokens) {
  struct test_case {
    std::string text;
    colormap_fault fault;
    int count;
  };
  // A prefix or sign with no digits after it, a value outside int32, or a non-numeric 256th token
  // is a bad value, and count is the number of values read before the bad one.
  const test_case cases[] = {
      {"", colormap_fault::too_few_values, 0},
      {" \r\n\t", colormap_fault::too_few_values, 0},
      {repeated("1", 255), colormap_fault::too_few_values, 255},
      {"1 2 3 abc " + repeated("1", 253), colormap_fault::bad_value, 3},
      {"1.5 " + repeated("1", 255), colormap_fault::bad_value, 1},
      {"12abc " + repeated("1", 255), colormap_fault::bad_value, 1},
      {"0x " + repeated("1", 255), colormap_fault::bad_value, 0},
      {"0xg " + repeated("1", 255), colormap_fault::bad_value, 0},
      {"- " + repeated("1", 255), colormap_fault::bad_value, 0},
      {"- 5 " + repeated("1", 255), colormap_fault::bad_value, 0},
      {"2147483648 " + repeated("1", 255), colormap_fault::bad_value, 0},
      {"-2147483649 " + repeated("1", 255), colormap_fault::bad_value, 0},
      {"0x100000000 " + repeated("1", 255), colormap_fault::bad_value, 0},
      {"123456789012345678901234567890 " + repeated("1", 255),
       colormap_fault::bad_value, 0},
      {repeated("1", 255) + "x", colormap_fault::bad_value, 255},
  };
  for (const test_case& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 40));
    const colormap_reading r = parse_colormap(c.text);
    EXPECT_EQ(r.fault, c.fault);
    EXPECT_EQ(r.count, c.count);
  }
}

TEST(colormap, a_missing_file_or_a_folder_is_unreadable) {
  temp_dir dir;
  EXPECT_EQ(read_colormap(dir / "colormap.txt").fault, colormap_fault::unreadable);
  EXPECT_EQ(read_colormap(dir.path()).fault, colormap_fault::unreadable);
  write_file(dir / "colormap.txt", repeated("0x2", 256));
  const colormap_reading r = read_colormap(dir / "colormap.txt");
  EXPECT_EQ(r.fault, colormap_fault::none);
  EXPECT_EQ(r.values[255], 2);
}

}  // namespace
