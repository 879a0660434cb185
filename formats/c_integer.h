// Numbers in text as C's "%i" conversion reads them: an optional sign, then
// "0x" and hexadecimal digits, a leading 0 and octal digits, or decimal
// digits. A number ends at the first character that cannot continue it, so
// "08" is 0 followed by 8, and "0x" counts as a prefix only before a
// hexadecimal digit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// The white space that separates values in formatted input.
bool is_c_space(char c);

// 0 to 15 for a digit of any base up to 16, else a value above 15.
int c_digit_value(char c);

// Reads digits of `base` at pos, at most max_digits of them (0: no limit).
// Fails, leaving pos where it was, when there is no digit or the number
// passes max_magnitude.
bool read_c_digits(std::string_view text, size_t& pos, int base,
                   size_t max_digits, uint64_t max_magnitude,
                   uint64_t& magnitude);

// Reads a signed number at pos (white space is not skipped). Fails, leaving
// pos where it was, when there is no number or its magnitude passes
// max_magnitude.
bool scan_c_integer(std::string_view text, size_t& pos, uint64_t max_magnitude,
                    bool& negative, uint64_t& magnitude);
