#include "palette.h"

#include <algorithm>
#include <vector>

#include "file_system.h"

void palette_from_bytes(const uint8_t* bytes, size_t size, PALETTE pal) {
  auto byte = [&](size_t i) -> uint8_t { return i < size ? bytes[i] : 0; };
  for (size_t i = 0; i < PAL_SIZE; ++i) {
    pal[i].b = uint8_t(byte(3 * i) >> 2);
    pal[i].g = uint8_t(byte(3 * i + 1) >> 2);
    pal[i].r = uint8_t(byte(3 * i + 2) >> 2);
  }
  pal[0].r = pal[0].g = pal[0].b = background_grey;
}

bool read_palette_bytes(const std::string& path, palette_bytes& bytes) {
  std::vector<uint8_t> file;
  if (read_input_file(path, file, palette_file_size) != input_fault::none) return false;
  bytes.fill(0);
  std::copy(file.begin(), file.end(), bytes.begin());
  return true;
}

bool read_palette_file(const std::string& path, PALETTE pal) {
  palette_bytes bytes;
  if (!read_palette_bytes(path, bytes)) return false;
  palette_from_bytes(bytes.data(), bytes.size(), pal);
  return true;
}

png_colours png_colours_from_bytes(const palette_bytes& bytes) {
  png_colours colours;
  for (size_t i = 0; i < PAL_SIZE; ++i)
    colours.entries.push_back({bytes[3 * i + 2], bytes[3 * i + 1], bytes[3 * i]});
  colours.alpha = {0};
  return colours;
}
