/*
 * Checks the two text readers behind tilepick's options: read_block_list, which turns a -blocks
 * list into ranges, and read_find_text, which turns find text into a block_filter. The helpers
 * taken and found flatten each result into one string, or into the fatal_error message when the
 * input is refused, so every case is a pair of input and expected text. The last test sets a
 * filter's optional fields directly and checks how matches combines them.
 */
#include "pick_list.h"

#include <gtest/gtest.h>

#include "fatal.h"

namespace {

// The numbers a list takes, in order, or the message it is refused with.
std::string taken(const std::string& list) {
  // A refused list throws fatal_error, and its message becomes the compared result; "walls.dt1" is
  // the file name that each refusal message names.
  try {
    std::string out;
    // Each range prints as its texts as written and then its values, so "007" gives 007>007=7>7
    // and shows the leading zeros kept in the text only.
    for (const block_range& r : read_block_list(list, "walls.dt1"))
      out += (out.empty() ? "" : " ") + r.first_text + ">" + r.last_text + "=" +
             std::to_string(r.first) + ">" + std::to_string(r.last);
    return out;
  } catch (const fatal_error& e) {
    return e.what();
  }
}

std::string found(const std::string& text) {
  try {
    const block_filter f = read_find_text(text);
    // An unset field prints as "-", so "- 3 0" means main 3 and sub 0 with orientation left open.
    const auto shown = [](const std::optional<int32_t>& v) { return v ? std::to_string(*v) : "-"; };
    return shown(f.orientation) + " " + shown(f.main_index) + " " + shown(f.sub_index);
  } catch (const fatal_error& e) {
    return e.what();
  }
}

}  // namespace

// Ranges keep the written order and direction ("5-2" stays 5>2), and duplicates stay. A number too
// large for its type is still taken: its text stays as written and its value is the bounded one
// shown.
TEST(BlockList, NumbersAndRangesInTheOrderWritten) {
  const std::pair<const char*, const char*> cases[] = {
      {"0", "0>0=0>0"},
      {"5-2", "5>2=5>2"},
      {"3,3", "3>3=3>3 3>3=3>3"},
      {"0,4-7,12", "0>0=0>0 4>7=4>7 12>12=12>12"},
      {"007", "007>007=7>7"},
      {"99999999999999999999999", "99999999999999999999999>99999999999999999999999="
                                  "576460752303423487>576460752303423487"},
  };
  for (const auto& [list, expected] : cases) EXPECT_EQ(taken(list), expected) << list;
}

// Each refusal names the file, the option and the whole list, then the item at fault. An empty
// item between or after commas is reported as "".
TEST(BlockList, WhatIsNoList) {
  const std::pair<const char*, const char*> cases[] = {
      {"3-", "walls.dt1 -blocks \"3-\": \"3-\" is not a block number or a range A-B\n"},
      {"a", "walls.dt1 -blocks \"a\": \"a\" is not a block number or a range A-B\n"},
      {"-1", "walls.dt1 -blocks \"-1\": \"-1\" is not a block number or a range A-B\n"},
      {"", "walls.dt1 -blocks \"\": the list is empty\n"},
      {"1,,2", "walls.dt1 -blocks \"1,,2\": \"\" is not a block number or a range A-B\n"},
      {"1,", "walls.dt1 -blocks \"1,\": \"\" is not a block number or a range A-B\n"},
      {"1-2-3", "walls.dt1 -blocks \"1-2-3\": \"1-2-3\" is not a block number or a range A-B\n"},
      {" 1", "walls.dt1 -blocks \" 1\": \" 1\" is not a block number or a range A-B\n"},
      {"+1", "walls.dt1 -blocks \"+1\": \"+1\" is not a block number or a range A-B\n"},
      {"0x10", "walls.dt1 -blocks \"0x10\": \"0x10\" is not a block number or a range A-B\n"},
  };
  for (const auto& [list, expected] : cases) EXPECT_EQ(taken(list), expected) << list;
}

// Field words may come in any order, in any case, with an underscore form and a leading dash, and
// with runs of spaces or tabs. The int32 limits are inclusive: -2147483648 is taken and 2147483648
// is refused.
TEST(BlockFilter, FindText) {
  const std::pair<const char*, const char*> cases[] = {
      {"main 3 sub 0", "- 3 0"},
      {"orientation 15", "15 - -"},
      {"main 3  orientation 1  sub 0", "1 3 0"},  // a caption of tileview's
      {"  Main_Index -7\t-sub 2 ", "- -7 2"},
      {"orientation -2147483648", "-2147483648 - -"},
      {"", "find blocks by orientation, main and sub, such as main 3 sub 0\n"},
      {"main", "main needs a number after it\n"},
      {"main x", "\"x\" is not a number from -2147483648 to 2147483647\n"},
      {"sub 2147483648", "\"2147483648\" is not a number from -2147483648 to 2147483647\n"},
      {"rarity 2", "\"rarity\" is not orientation, main or sub\n"},
      {"main 1 main 2", "main is given twice\n"},
      {"3 main", "\"3\" is not orientation, main or sub\n"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(found(text), expected) << text;
}

// An empty filter matches every block, and each field that is set must be equal too.
TEST(BlockFilter, EveryFieldGivenMustMatch) {
  block_filter f;
  EXPECT_FALSE(f.any());
  EXPECT_TRUE(f.matches(5, 6, 7));
  f.main_index = 6;
  EXPECT_TRUE(f.any());
  EXPECT_TRUE(f.matches(5, 6, 7));
  f.orientation = 0;
  EXPECT_FALSE(f.matches(5, 6, 7));
  // The sub index of -1 is irrelevant here because sub_index is still unset.
  EXPECT_TRUE(f.matches(0, 6, -1));
  block_header h;
  h.main_index = 6;
  EXPECT_TRUE(f.matches(h));
  h.sub_index = 1;
  f.sub_index = 0;
  // The header's sub_index of 1 fails the filter's 0, even though main still matches.
  EXPECT_FALSE(f.matches(h));
}
