#include "palette.h"

#include <cstdio>

#include "stdio_file.h"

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
  stdio_file f(std::fopen(path.c_str(), "rb"));
  if (!f) return false;
  uint8_t bytes[palette_file_size];
  const size_t got = std::fread(bytes, 1, sizeof bytes, f.get());
  if (std::ferror(f.get())) return false;
  palette_from_bytes(bytes, got, pal);
  return true;
}
