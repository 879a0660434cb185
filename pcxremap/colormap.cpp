#include "colormap.h"

#include <cstdint>

#include "stdio_file.h"

namespace {

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' ||
         c == '\r';
}

int digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 99;
}

// Reads one integer at pos the way "%i" does: a token ends at the first
// character that can't continue it, so "08" is two values, 0 and 8.
bool read_integer(const std::string& text, size_t& pos, int32_t& value) {
  const size_t n = text.size();
  bool negative = false;
  if (pos < n && (text[pos] == '+' || text[pos] == '-'))
    negative = text[pos++] == '-';
  int base = 10;
  if (pos < n && text[pos] == '0') {
    base = 8;
    if (pos + 1 < n && (text[pos + 1] == 'x' || text[pos + 1] == 'X')) {
      base = 16;
      pos += 2;
    }
  }
  const uint64_t limit = uint64_t(INT32_MAX) + 1;
  uint64_t magnitude = 0;
  size_t digits = 0;
  for (; pos < n && digit_value(text[pos]) < base; ++pos, ++digits) {
    magnitude = magnitude * base + digit_value(text[pos]);
    if (magnitude > limit) magnitude = limit + 1;  // keep reading the token
  }
  if (digits == 0) return false;
  if (magnitude > (negative ? limit : limit - 1)) return false;
  value = negative ? int32_t(-int64_t(magnitude)) : int32_t(magnitude);
  return true;
}

}  // namespace

colormap_reading parse_colormap(const std::string& text) {
  colormap_reading r;
  size_t pos = 0;
  while (r.count < colormap_size) {
    while (pos < text.size() && is_space(text[pos])) ++pos;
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

colormap_reading read_colormap(const std::string& path) {
  colormap_reading r;
  stdio_file f(std::fopen(path.c_str(), "rt"));
  // Read in chunks, not sized by seeking: a folder opens, seeks to a
  // nonsense end and only fails on reading.
  std::string text;
  char chunk[4096];
  size_t got;
  while (f && (got = std::fread(chunk, 1, sizeof chunk, f.get())) > 0)
    text.append(chunk, got);
  if (!f || std::ferror(f.get())) {
    r.fault = colormap_fault::unreadable;
    return r;
  }
  return parse_colormap(text);
}
