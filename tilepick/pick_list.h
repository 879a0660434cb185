// How blocks are chosen: by number, as a list of numbers and ranges such
// as 0,4-7,12 (tilerip's table numbers blocks from 0), and by the fields a
// map editor shows, orientation, main_index and sub_index.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dt1.h"

// A block number, or a range A-B taken from A to B, downwards when B < A.
struct block_range {
  int64_t first = 0, last = 0;
  std::string first_text, last_text;  // as written
};

// The items of a list, in the order written. Digits only: no sign, no
// blank. A number too long for 64 bits reads as the largest one, past
// every file's blocks. Throws fatal_error naming `file` and the list for
// one that is no list.
std::vector<block_range> read_block_list(std::string_view list, const std::string& file);

// The fields a block must have, where given.
struct block_filter {
  std::optional<int32_t> orientation, main_index, sub_index;

  bool any() const { return orientation || main_index || sub_index; }
  bool matches(int32_t o, int32_t main, int32_t sub) const {
    return (!orientation || *orientation == o) && (!main_index || *main_index == main) &&
           (!sub_index || *sub_index == sub);
  }
  bool matches(const block_header& h) const {
    return matches(h.orientation, h.main_index, h.sub_index);
  }
};

// The filter's field a word names, as tileview's captions name them
// ("orientation", "main", "sub"; "main_index" and "sub_index" too), or
// null.
std::optional<int32_t> block_filter::*filter_field(std::string_view word);

// A whole number from -2147483648 to 2147483647, in decimal.
std::optional<int32_t> read_field_value(std::string_view text);

// The page's Find: fields and numbers, as "main 3 sub 0" or "orientation
// 15", in any case, a leading '-' allowed. Throws fatal_error, with a
// message to show, for text that is not that.
block_filter read_find_text(std::string_view text);
