/*
 * Parses how tilepick chooses blocks: comma-separated block numbers and A-B ranges, and
 * name/number pairs such as main 3 sub 0 that fill a block_filter. Both use read_number, which
 * takes digits only, and the command-line options reuse filter_field and read_field_value.
 */
#include "pick_list.h"

#include <cctype>
#include <climits>

#include "fatal.h"

namespace {

// Past INT32_MAX, so past every file's blocks, with room to add to.
constexpr int64_t too_large = INT64_MAX / 16;

// Digits only: a sign, a blank or empty text gives nullopt. Once n reaches too_large it stays
// there, since too_large * 10 + 9 still fits in 64 bits.
std::optional<int64_t> read_number(std::string_view text) {
  if (text.empty()) return std::nullopt;
  int64_t n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n >= too_large ? too_large : n * 10 + (c - '0');
  }
  return n;
}

std::string quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

}  // namespace

std::vector<block_range> read_block_list(std::string_view list, const std::string& file) {
  const std::string at = file + " -blocks " + quoted(list) + ": ";
  if (list.empty()) throw fatal_error(at + "the list is empty\n");
  std::vector<block_range> ranges;
  size_t start = 0;
  // An empty item, as in "1,,2" or a trailing comma, fails read_number and throws.
  for (;;) {
    const size_t comma = list.find(',', start);
    const std::string_view item = list.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
    // A leading '-' is no range: "-1" is no block.
    const size_t dash = item.find('-', 1);
    const std::string_view a = item.substr(0, dash);
    // With no dash both ends are one number; "7-4" gives 7 then 4, a downward range, and "4-" or
    // "4-7-9" leaves an end that is no number.
    const std::string_view b = dash == std::string_view::npos ? a : item.substr(dash + 1);
    const std::optional<int64_t> first = read_number(a), last = read_number(b);
    if (!first || !last)
      throw fatal_error(at + quoted(item) + " is not a block number or a range A-B\n");
    ranges.push_back({*first, *last, std::string(a), std::string(b)});
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return ranges;
}

std::optional<int32_t> block_filter::*filter_field(std::string_view word) {
  if (word == "orientation") return &block_filter::orientation;
  if (word == "main" || word == "main_index") return &block_filter::main_index;
  if (word == "sub" || word == "sub_index") return &block_filter::sub_index;
  return nullptr;
}

// Example: "-12" reads 12 and gives -12, while "-" and "--1" fail. The check runs in 64 bits, so
// -2147483648 is accepted.
std::optional<int32_t> read_field_value(std::string_view text) {
  const bool negative = !text.empty() && text[0] == '-';
  const std::optional<int64_t> n = read_number(negative ? text.substr(1) : text);
  if (!n) return std::nullopt;
  const int64_t v = negative ? -*n : *n;
  if (v < INT32_MIN || v > INT32_MAX) return std::nullopt;
  return int32_t(v);
}

block_filter read_find_text(std::string_view text) {
  std::vector<std::string> words;
  std::string word;
  // Runs one step past the end, read as a blank, so the last word is pushed too; every word is
  // lowercased.
  for (size_t i = 0; i <= text.size(); ++i) {
    const char c = i < text.size() ? text[i] : ' ';
    if (std::isspace(static_cast<unsigned char>(c))) {
      if (!word.empty()) words.push_back(word);
      word.clear();
    } else {
      word += char(std::tolower(static_cast<unsigned char>(c)));
    }
  }
  if (words.empty())
    throw fatal_error("find blocks by orientation, main and sub, such as main 3 sub 0\n");
  block_filter filter;
  // Words go in pairs, name then value. A name such as "-main" is looked up without its dash, and
  // "-" alone names nothing.
  for (size_t i = 0; i < words.size(); i += 2) {
    const std::string& name = words[i];
    const auto field = filter_field(name[0] == '-' ? std::string_view(name).substr(1) : name);
    if (!field)
      throw fatal_error(quoted(name) + " is not orientation, main or sub\n");
    if (i + 1 == words.size()) throw fatal_error(name + " needs a number after it\n");
    const std::optional<int32_t> value = read_field_value(words[i + 1]);
    if (!value)
      throw fatal_error(quoted(words[i + 1]) +
                        " is not a number from -2147483648 to 2147483647\n");
    // A field given twice throws rather than keeping either value.
    if (filter.*field) throw fatal_error(name + " is given twice\n");
    filter.*field = *value;
  }
  return filter;
}
