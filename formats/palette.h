// Diablo II palette file: 256 entries of 3 bytes, blue, green, red, 0 to 255.
// The extractor keeps them on the library's 0 to 63 scale and shows colour 0,
// the sheets' background, as grey.
#pragma once

#include <allegro.h>

#include <cstddef>
#include <cstdint>
#include <string>

constexpr int palette_file_size = 768;
constexpr int background_grey = 24;

// Bytes missing from a short file count as 0.
void palette_from_bytes(const uint8_t* bytes, size_t size, PALETTE pal);

// False when the file cannot be opened or read.
bool read_palette_file(const std::string& path, PALETTE pal);
