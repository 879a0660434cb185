// 8-bit PCX files, checked and decoded from memory, and written in pieces so
// that every write can be checked.
//
// PCX header, 128 bytes, integers little-endian; the fields read here:
//   0   uint8   manufacturer           4   uint16  xmin
//   1   uint8   version                6   uint16  ymin
//   2   uint8   encoding               8   uint16  xmax
//   3   uint8   bits per plane        10   uint16  ymax
//   65  uint8   planes                66   uint16  bytes per line, per plane
// Then each row's bytes_per_line bytes, run-length coded: a byte of the
// form 11nnnnnn repeats the next byte n (0 to 63) times, any other byte
// stands for itself. A run never carries over to the next row. An 8-bit
// file ends with 0x0C and 768 palette bytes.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "bytes.h"
#include "image.h"

// PCX stores sizes in 16 bits.
constexpr int max_pcx_side = 65535;
constexpr int pcx_header_size = 128;

// A cleared 8-bit bitmap, or null when it is too large or cannot be allocated.
bitmap_ptr make_sheet(long long width, long long height);

enum class image_fault {
  none,
  cannot_open,      // missing, not a regular file, or unreadable
  not_readable,     // not an image whose header the file can back
  not_256_colours,  // a valid image of another depth
};

struct loaded_image {
  bitmap_ptr bitmap;
  image_fault fault = image_fault::none;
  std::string reason;  // what is wrong, for the message; may be empty
};

// What the header claims, checked against what the file holds before
// anything is allocated.
image_fault check_pcx(const uint8_t* data, size_t size, std::string& reason);

// An 8-bit PCX image from a file's bytes; pal is cleared, then filled.
loaded_image decode_pcx(const uint8_t* data, size_t size, palette6 pal);

// The PCX file of a bitmap with its palette, as the graphics library's
// save_pcx writes it; empty for a bitmap a PCX file cannot describe, where
// save_pcx would write a header that wraps its 16-bit sides.
byte_buffer encode_pcx(const image8* bitmap, const palette6 pal);

// The same bytes handed to `sink` in pieces as they are made, so that a large
// sheet never needs its whole file in memory. False once the sink fails, or
// for a bitmap a PCX file cannot describe.
bool write_pcx(const image8* bitmap, const palette6 pal, const byte_sink& sink);
