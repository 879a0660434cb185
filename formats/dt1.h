// DT1 tile file records.
//
// All integers little-endian, records packed, reserved bytes zero when written.
//
//   dt1_header      276 bytes at offset 0
//     0   int32  marker_1              always 7
//     4   int32  marker_2              always 6
//     8   260    reserved
//     268 int32  block_count
//     272 int32  block_headers_offset  always 276
//
//   block_header    96 bytes, block i at 276 + 96 * i
//     0   int32  direction             36  uint32 unknown
//     4   int16  roof_y                40  25 x uint8 subtile_flags
//     6   uint8  tile_sound            65  7 reserved
//     7   uint8  animated              72  int32 subtiles_offset (absolute)
//     8   int32  height (<= 0)         76  int32 subtiles_length
//     12  int32  width                 80  int32 subtile_count
//     16  4 reserved                   84  12 reserved
//     20  int32  orientation
//     24  int32  main_index
//     28  int32  sub_index
//     32  int32  frame_rarity
//
//   sub-tile area   subtile_count headers of 20 bytes, then their data
//     0   int16  x                     8   uint16 format
//     2   int16  y                     10  int32  data_length
//     4   2 reserved                   14  2 reserved
//     6   uint8  grid_x                16  int32  data_offset (from subtiles_offset)
//     7   uint8  grid_y
//
// The reserved bytes are kept in the records so that a header read from a
// file and written again comes out byte for byte the same.
#pragma once

#include <array>
#include <cstdint>

#include "bytes.h"

constexpr int32_t dt1_marker_1 = 7;
constexpr int32_t dt1_marker_2 = 6;
constexpr int dt1_header_size = 276;
constexpr int block_header_size = 96;
constexpr int subtile_header_size = 20;
constexpr int32_t dt1_block_headers_offset = 276;

constexpr uint16_t format_raw_diamond = 1;
constexpr uint16_t format_rle_floor = 0x2005;
constexpr uint16_t format_rle_wall = 0x1001;

struct dt1_header {
  int32_t marker_1 = dt1_marker_1;
  int32_t marker_2 = dt1_marker_2;
  std::array<uint8_t, 260> reserved{};
  int32_t block_count = 0;
  int32_t block_headers_offset = dt1_block_headers_offset;
};

struct block_header {
  int32_t direction = 0;
  int16_t roof_y = 0;
  uint8_t tile_sound = 0;
  uint8_t animated = 0;
  int32_t height = 0;
  int32_t width = 0;
  uint32_t reserved_1 = 0;
  int32_t orientation = 0;
  int32_t main_index = 0;
  int32_t sub_index = 0;
  int32_t frame_rarity = 0;
  uint32_t unknown = 0;
  std::array<uint8_t, 25> subtile_flags{};
  std::array<uint8_t, 7> reserved_2{};
  int32_t subtiles_offset = 0;
  int32_t subtiles_length = 0;
  int32_t subtile_count = 0;
  std::array<uint8_t, 12> reserved_3{};
};

struct subtile_header {
  int16_t x = 0;
  int16_t y = 0;
  uint16_t reserved_1 = 0;
  uint8_t grid_x = 0;
  uint8_t grid_y = 0;
  uint16_t format = 0;
  int32_t data_length = 0;
  uint16_t reserved_2 = 0;
  int32_t data_offset = 0;
};

void encode_dt1_header(byte_buffer& out, const dt1_header& h);
void encode_block_header(byte_buffer& out, const block_header& h);
void encode_subtile_header(byte_buffer& out, const subtile_header& h);

// Decoders read at pos; bytes outside the source read as 0.
dt1_header decode_dt1_header(const byte_source& src, int64_t pos);
block_header decode_block_header(const byte_source& src, int64_t pos);
subtile_header decode_subtile_header(const byte_source& src, int64_t pos);
