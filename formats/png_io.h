// Indexed-colour PNG sheets: read through libspng, written by png_rows.h.
//
// PNG file, integers big-endian: the 8-byte signature, then chunks of
//   4  uint32  length of the data
//   4          type ("IHDR", "PLTE", "tRNS", "IDAT", "IEND", ...)
//   n          data
//   4  uint32  CRC of type and data
// IHDR comes first; its 13 bytes hold the width and height (uint32 each),
// bit depth, colour type (3: indexed), compression, filter and interlace.
// The pixels are the IDAT chunks' data, one deflate stream: each row a
// filter byte, then the indices packed at 1, 2, 4 or 8 bits.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "bytes.h"
#include "pcx_io.h"

// The colours of an indexed PNG as its file holds them: PLTE's entries, and
// tRNS's alphas of the first entries (none when it has no tRNS).
struct png_colours {
  std::vector<std::array<uint8_t, 3>> entries;  // red, green, blue
  std::vector<uint8_t> alpha;
};

bool is_png(const uint8_t* data, size_t size);
// IHDR's bit depth, or 0 when the file has no header.
int png_bit_depth(const uint8_t* data, size_t size);

// What IHDR claims, checked against what the file holds before anything is
// allocated: a deflate stream gives at most 1032 bytes for each of its own.
// A sound PNG that is not indexed is not_256_colours.
image_fault check_png(const uint8_t* data, size_t size, std::string& reason);

// The indices of an indexed PNG of 1, 2, 4 or 8 bits; pal gets its colours
// on the 6-bit scale, `colours` (if given) as the file has them.
loaded_image decode_png(const uint8_t* data, size_t size, palette6 pal,
                        png_colours* colours = nullptr);

// A PNG of any colour type, row by row as 8-bit red, green, blue and alpha
// (tRNS applied): `row` gets each row's y, the first x and the step between
// the pixels it sets (an interlaced pass sets every step-th one), and stops
// the decoding by returning false.
using rgba_row = std::function<bool(int y, int first_x, int step, const uint8_t* rgba)>;
image_fault decode_png_rgba(const uint8_t* data, size_t size, const rgba_row& row,
                            std::string& reason);

// An 8-bit indexed PNG of the bitmap, handed to `sink` as it is made.
// False once the sink fails, for a bitmap past 65535 a side, or for
// colours that png_row_writer refuses.
bool write_png(const image8* bitmap, const png_colours& colours, const byte_sink& sink);
