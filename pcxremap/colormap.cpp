#include "colormap.h"

#include <cstdint>
#include <cstdio>
#include <vector>

#include "c_integer.h"
#include "file_system.h"

namespace {

// One "%i" value that fits 32 bits. "0x" with no digit after it is refused
// here, though "%i" would read its 0.
bool read_integer(const std::string& text, size_t& pos, int32_t& value) {
  size_t p = pos;
  if (p < text.size() && (text[p] == '+' || text[p] == '-')) ++p;
  if (p + 1 < text.size() && text[p] == '0' &&
      (text[p + 1] == 'x' || text[p + 1] == 'X') &&
      (p + 2 >= text.size() || c_digit_value(text[p + 2]) >= 16))
    return false;
  bool negative;
  uint64_t magnitude;
  if (!scan_c_integer(text, pos, uint64_t(INT32_MAX) + 1, negative, magnitude) ||
      (!negative && magnitude > uint64_t(INT32_MAX)))
    return false;
  value = negative ? int32_t(-int64_t(magnitude)) : int32_t(magnitude);
  return true;
}

}  // namespace

colormap_reading parse_colormap(const std::string& text) {
  colormap_reading r;
  size_t pos = 0;
  while (r.count < colormap_size) {
    while (pos < text.size() && is_c_space(text[pos])) ++pos;
    if (pos == text.size()) {
      r.fault = colormap_fault::too_few_values;
      return r;
    }
    if (!read_integer(text, pos, r.values[r.count])) {
      r.fault = colormap_fault::bad_value;
      return r;
    }
    ++r.count;
  }
  return r;
}

namespace {

// Only the first 256 values count, and a value ends at white space at the
// latest: the file is read in pieces until it has given 256 whole words, so
// a huge file costs no more than its start.
bool read_colormap_words(std::FILE* f, std::string& text) {
  int words = 0;
  bool in_word = false;
  char piece[4096];
  while (words < colormap_size) {
    const size_t got = std::fread(piece, 1, sizeof piece, f);
    for (size_t i = 0; i < got && words < colormap_size; ++i) {
      const bool space = is_c_space(piece[i]);
      if (space && in_word) ++words;
      in_word = !space;
    }
    text.append(piece, got);
    if (got < sizeof piece) break;
  }
  return !std::ferror(f);
}

}  // namespace

colormap_reading read_colormap(const std::string& path) {
  int64_t size;
  input_fault fault;
  const stdio_file f = open_input_file(path, size, fault);
  std::string text;
  if (!f || !read_colormap_words(f.get(), text)) {
    colormap_reading r;
    r.fault = colormap_fault::unreadable;
    return r;
  }
  return parse_colormap(text);
}
