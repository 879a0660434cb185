// Diablo II palette file: 256 entries of 3 bytes, blue, green, red, 0 to 255.
// The extractor keeps them on the library's 0 to 63 scale and shows colour 0,
// the sheets' background, as grey.
#pragma once

#include <allegro.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "png_io.h"

constexpr int palette_file_size = 768;
constexpr int background_grey = 24;

// A palette file's first 768 bytes; those missing from a short file are 0.
using palette_bytes = std::array<uint8_t, palette_file_size>;

// False when the file cannot be opened or read.
bool read_palette_bytes(const std::string& path, palette_bytes& bytes);

// For PCX sheets: 6 bits a channel, colour 0 grey.
void palette_from_bytes(const uint8_t* bytes, size_t size, PALETTE pal);
bool read_palette_file(const std::string& path, PALETTE pal);

// For PNG sheets: every bit of the file, colour 0 fully transparent and
// every other colour opaque.
png_colours png_colours_from_bytes(const palette_bytes& bytes);
