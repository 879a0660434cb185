/*
 * Tests the DT1 record codec: a 276-byte file header, a 96-byte block header and a 20-byte subtile
 * header, each written little-endian into a byte_buffer. Fixed field values are checked at their
 * byte offsets, including negative values widened to their stored width. Random bytes must survive
 * a decode followed by an encode. Reads that fall outside a byte_source yield zero bytes.
 */
#include "dt1.h"

#include <gtest/gtest.h>

#include <random>

TEST(Dt1Header, EmptyFileBytes) {
  byte_buffer out;
  encode_dt1_header(out, dt1_header{});
  ASSERT_EQ(out.size(), 276u);
  // A default header writes 7 and 6 as its first two 32-bit fields, then zeros up to byte 268. It
  // ends with a 32-bit 0 and then 0x114, which is 276, the header's own length.
  byte_buffer expected = {7, 0, 0, 0, 6, 0, 0, 0};
  expected.resize(268, 0);
  for (uint8_t b : {0, 0, 0, 0, 0x14, 0x01, 0, 0}) expected.push_back(b);
  EXPECT_EQ(out, expected);
}

TEST(Dt1Header, FieldOffsets) {
  block_header b;
  // Each value is chosen so its bytes are distinct. For example, direction 0x01020304 puts 0x04 at
  // byte 0 and 0x01 at byte 3.
  b.direction = 0x01020304;
  b.roof_y = -1;
  b.tile_sound = 7;
  b.animated = 8;
  // -128 is stored as a 32-bit value, so bytes 8 to 11 read 80 FF FF FF.
  b.height = -128;
  b.width = 160;
  b.orientation = 19;
  b.unknown = 0xAABBCCDD;
  // The flags span bytes 40 to 64, one per subtile, so entry 24 lands at byte 64.
  b.subtile_flags[0] = 0x55;
  b.subtile_flags[24] = 0x66;
  b.subtiles_offset = 0x11223344;
  b.subtiles_length = 6900;
  b.subtile_count = 25;
  byte_buffer out;
  encode_block_header(out, b);
  ASSERT_EQ(out.size(), 96u);
  EXPECT_EQ(out[0], 0x04);
  EXPECT_EQ(out[3], 0x01);
  EXPECT_EQ(out[4], 0xFF);
  EXPECT_EQ(out[5], 0xFF);
  EXPECT_EQ(out[6], 7);
  EXPECT_EQ(out[7], 8);
  EXPECT_EQ(byte_buffer(out.begin() + 8, out.begin() + 12),
            (byte_buffer{0x80, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(out[12], 160);
  EXPECT_EQ(out[20], 19);
  EXPECT_EQ(out[36], 0xDD);
  EXPECT_EQ(out[39], 0xAA);
  EXPECT_EQ(out[40], 0x55);
  EXPECT_EQ(out[64], 0x66);
  EXPECT_EQ(out[72], 0x44);
  EXPECT_EQ(out[76], 6900 & 0xFF);
  EXPECT_EQ(out[80], 25);
}

TEST(Dt1Header, SubtileFormatBytes) {
  // Each format is written as two raw bytes at offsets 8 and 9, given here as lo and hi.
  for (auto [format, lo, hi] : {std::tuple{format_raw_diamond, 0x01, 0x00},
                                {format_rle_floor, 0x05, 0x20},
                                {format_rle_wall, 0x01, 0x10}}) {
    subtile_header s;
    s.x = -2;
    // -96 as 16 bits is 0xFFA0, so byte 2 holds 0xA0.
    s.y = -96;
    s.grid_x = 4;
    s.grid_y = 3;
    s.format = format;
    s.data_length = 256;
    s.data_offset = 500;
    byte_buffer out;
    encode_subtile_header(out, s);
    ASSERT_EQ(out.size(), 20u);
    EXPECT_EQ(out[0], 0xFE);
    EXPECT_EQ(out[1], 0xFF);
    EXPECT_EQ(out[2], 0xA0);
    EXPECT_EQ(out[6], 4);
    EXPECT_EQ(out[7], 3);
    EXPECT_EQ(out[8], lo);
    EXPECT_EQ(out[9], hi);
    EXPECT_EQ(out[10], 0);
    EXPECT_EQ(out[11], 1);
    EXPECT_EQ(out[16], 500 & 0xFF);
  }
}

// Any bytes, reserved ones included, come back unchanged through a record.
TEST(Dt1Header, DecodeThenEncodeKeepsEveryByte) {
  std::mt19937 rng(7);
  // The buffer holds 392 bytes, which is exactly one record of each kind laid end to end. They are
  // decoded at offsets 0, 276 and 372, so the concatenated encodings must match the input.
  byte_buffer bytes(276 + 96 + 20);
  for (uint8_t& b : bytes) b = uint8_t(rng());
  const byte_source src{bytes.data(), int64_t(bytes.size())};
  byte_buffer out;
  encode_dt1_header(out, decode_dt1_header(src, 0));
  encode_block_header(out, decode_block_header(src, 276));
  encode_subtile_header(out, decode_subtile_header(src, 372));
  EXPECT_EQ(out, bytes);
}

TEST(Dt1Header, BytesPastTheEndReadAsZero) {
  const byte_buffer bytes = {0x10, 0x20, 0x30};
  const byte_source src{bytes.data(), int64_t(bytes.size())};
  // Missing bytes read as zero. At -1 the low byte lies before the start, giving 0x30201000.
  EXPECT_EQ(src.u32(0), 0x302010u);
  EXPECT_EQ(src.u32(-1), 0x30201000u);
  // Starting at offset 2 leaves a single real byte, 0x30, so the count at byte 82 falls past the
  // end and reads 0.
  const block_header b = decode_block_header(src, 2);
  EXPECT_EQ(b.direction, 0x30);
  EXPECT_EQ(b.subtile_count, 0);
}
