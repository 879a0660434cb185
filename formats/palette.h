// Diablo II palette file: 256 entries of 3 bytes, blue, green, red, 0 to 255.
// The extractor keeps them on a 0 to 63 scale (palette6) and shows colour 0,
// the sheets' background, in a colour that no other entry holds.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "png_io.h"

constexpr int palette_file_size = 768;
constexpr int background_grey = 24;
// Taken relative to the current directory when no palette is named.
constexpr char default_palette_path[] = "d2pal/act1.dat";

using rgb = std::array<uint8_t, 3>;  // red, green, blue

// A palette file's first 768 bytes; those missing from a short file are 0.
using palette_bytes = std::array<uint8_t, palette_file_size>;

// The file named after "-pal" among a program's options, which come in any
// order after its first argument; empty when there is none. Every other
// word goes to `other`. A -pal with nothing after it is fatal.
std::string palette_option(int argc, char** argv,
                           const std::function<void(const char* word)>& other);

// False when the file cannot be opened or read.
bool read_palette_bytes(const std::string& path, palette_bytes& bytes);

// Entry i's colour at the file's 8 bits, and at 6.
rgb colour_of(const palette_bytes& bytes, int i);
rgb six_bits(const rgb& c);

// Colour 0 of a PCX sheet, at 6 bits: grey 24, or when another entry shows
// that grey, the nearest grey (else colour) that none shows. A colour shown
// twice lets a paint program that picks the first entry of a colour paint
// holes.
rgb pcx_background(const palette_bytes& bytes);
// Colour 0 of a PNG sheet, at 8 bits: magenta, or the nearest colour to it
// that no other entry holds even at 6 bits. tRNS makes it transparent; the
// colour is for programs that drop tRNS.
rgb png_background(const palette_bytes& bytes);

// For PCX sheets: 6 bits a channel, colour 0 pcx_background.
void palette_from_bytes(const uint8_t* bytes, size_t size, palette6 pal);
bool read_palette_file(const std::string& path, palette6 pal);

// For PNG sheets: every bit of the file, colour 0 png_background, fully
// transparent, and every other colour opaque.
png_colours png_colours_from_bytes(const palette_bytes& bytes);
