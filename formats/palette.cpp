#include "palette.h"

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

bool read_palette_file(const std::string& path, PALETTE pal) {
  std::vector<uint8_t> bytes;
  if (read_input_file(path, bytes, palette_file_size) != input_fault::none) return false;
  palette_from_bytes(bytes.data(), bytes.size(), pal);
  return true;
}
