// The colour map: 256 integers read from a text file with the conventions of
// C's "%i" conversion (leading 0 for octal, 0x for hexadecimal, optional sign).
#pragma once

#include <array>
#include <cstdint>
#include <string>

constexpr int colormap_size = 256;
using colormap = std::array<int32_t, colormap_size>;

enum class colormap_fault {
  none,
  unreadable,      // the file can't be opened or read
  too_few_values,  // the text ends before the 256th value
  bad_value,       // a token that is not a 32-bit integer
};

struct colormap_reading {
  colormap_fault fault = colormap_fault::none;
  // Values read before the fault: the colour index of a bad value, or how
  // many values a short file holds.
  int count = 0;
  colormap values{};
};

colormap_reading parse_colormap(const std::string& text);
colormap_reading read_colormap(const std::string& path);
