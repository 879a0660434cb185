/*
 * Pieces of C's integer scanning for the block table: a white space test, digit values, bounded
 * runs of digits, and a whole "%i" conversion with a sign and the 0x and 0 prefixes.
 */
#include "c_integer.h"

bool is_c_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' ||
         c == '\r';
}

int c_digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  // 99 is above any base, so the test against base rejects every character that isn't a digit.
  return 99;
}

bool read_c_digits(std::string_view text, size_t& pos, int base,
                   size_t max_digits, uint64_t max_magnitude,
                   uint64_t& magnitude) {
  size_t p = pos, n = 0;
  uint64_t value = 0;
  while (p < text.size() && (max_digits == 0 || n < max_digits) &&
         c_digit_value(text[p]) < base) {
    value = value * uint64_t(base) + uint64_t(c_digit_value(text[p]));
    // The run fails as soon as the value passes max_magnitude, and pos is left as it was.
    if (value > max_magnitude) return false;
    ++p;
    ++n;
  }
  // With no digits the call fails and pos does not move.
  if (n == 0) return false;
  pos = p;
  magnitude = value;
  return true;
}

bool scan_c_integer(std::string_view text, size_t& pos, uint64_t max_magnitude,
                    bool& negative, uint64_t& magnitude) {
  auto at = [&](size_t i) { return i < text.size() ? text[i] : '\0'; };
  size_t p = pos;
  negative = at(p) == '-';
  if (at(p) == '+' || at(p) == '-') ++p;
  int base = 10;
  if (at(p) == '0' && (at(p + 1) == 'x' || at(p + 1) == 'X') &&
      c_digit_value(at(p + 2)) < 16) {
    base = 16;
    p += 2;
  } else if (at(p) == '0') {
    // The leading 0 stays a digit, so "0" alone reads 0 and "010" reads 8.
    base = 8;
  }
  if (!read_c_digits(text, p, base, 0, max_magnitude, magnitude)) return false;
  pos = p;
  return true;
}
