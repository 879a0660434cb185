/*
 * Checks load_dt1 on files built by make_dt1 and then patched with put_i32_at. It covers the
 * header checks and their order, the sub-tile lists and data views the loader builds, and how it
 * bounds counts, lengths and sharing that the file cannot back. load_error turns a fatal_error
 * into its message or returns loaded, while loaded returns the model for inspection. The offsets
 * used are 268 for the block count, 272 for the start of blocks, 276 for the first block header,
 * 96 bytes per block header and 20 per sub-tile header.
 */
#include "dt1_loader.h"

#include <gtest/gtest.h>

#include "dt1_fixture.h"
#include "fatal.h"

namespace {

std::string load_error(byte_buffer file) {
  dt1_model model;
  model.file = std::move(file);
  try {
    load_dt1(model, 10);
  } catch (const fatal_error& e) {
    return e.what();
  }
  return "loaded";
}

dt1_model loaded(byte_buffer file) {
  dt1_model model;
  model.file = std::move(file);
  load_dt1(model, 10);
  return model;
}

}  // namespace

TEST(Dt1Loader, HeaderChecksInTheirOrder) {
  byte_buffer empty = make_dt1({});
  // A DT1 with no blocks is only its 276-byte header, so the blocks would start at the end of the
  // file and loading fails.
  EXPECT_EQ(load_error(empty),
            "error : start of blocks (276) >= size of file (276)\n");

  byte_buffer longer = empty;
  longer.resize(300);
  EXPECT_EQ(load_error(longer), "loaded");
  byte_buffer reserved = longer;
  // A non-zero byte at 100 makes the loader refuse the file as not a DT1.
  reserved[100] = 1;
  EXPECT_EQ(load_error(reserved), "possibly not a dt1 file, stop\n");

  byte_buffer negative = longer;
  // With byte 0 also changed, the negative block count is what gets reported.
  negative[0] = 9;
  put_i32_at(negative, 268, -1);
  EXPECT_EQ(load_error(negative), "error : number of blocks is negative (-1)\n");

  byte_buffer far = longer;
  far.resize(1000);
  far[0] = 9;
  put_i32_at(far, 272, 5000);
  EXPECT_EQ(load_error(far), "error : start of blocks (5000) >= size of file (1000)\n");
  put_i32_at(far, 272, 280);
  far[0] = 7;
  // Once the start of blocks lies inside the file, byte 0 set to 7 is refused.
  EXPECT_EQ(load_error(far), "possibly not a dt1 file, stop\n");

  EXPECT_EQ(load_error({}), "error : start of blocks (0) >= size of file (0)\n");
  // A five-byte file reads its start of blocks as 0, which lies inside the file, so loading
  // reaches the check on byte 0.
  EXPECT_EQ(load_error({7, 0, 0, 0, 6}), "possibly not a dt1 file, stop\n");
}

TEST(Dt1Loader, SubtilesAndTheirData) {
  fixture_block a = floor_block();
  a.header.roof_y = -1;
  a.header.unknown = 0xCAFEF00D;
  a.header.subtile_flags[20] = 7;
  a.subtiles.push_back(subtile(64, 0, format_rle_floor, {14, 4, 1, 2, 3, 4, 0, 0}));
  a.subtiles.push_back(subtile(0, 32, format_raw_diamond, byte_buffer(256, 5)));
  a.subtiles.push_back(subtile(0, 0, format_rle_floor, {}));
  fixture_block empty = wall_block(-96);
  // data_last places the data after all the headers. Each sub-tile's view still holds exactly its
  // data_length bytes, and a zero-length sub-tile has none.
  const dt1_model m = loaded(make_dt1({a, empty}, true));
  ASSERT_EQ(m.blocks.size(), 2u);
  EXPECT_EQ(m.block_count, 2);
  const loaded_block& b = m.blocks[0];
  EXPECT_EQ(b.header.roof_y, -1);
  EXPECT_EQ(b.header.unknown, 0xCAFEF00Du);
  EXPECT_EQ(b.header.subtile_flags[20], 7);
  ASSERT_EQ(b.subtiles.size(), 3u);
  EXPECT_EQ(b.subtiles[0].header.x, 64);
  EXPECT_EQ(b.subtiles[0].data_available, 8);
  EXPECT_EQ(byte_buffer(b.subtiles[0].data, b.subtiles[0].data + 8),
            (byte_buffer{14, 4, 1, 2, 3, 4, 0, 0}));
  EXPECT_EQ(b.subtiles[1].data_available, 256);
  EXPECT_EQ(b.subtiles[1].data[255], 5);
  EXPECT_EQ(b.subtiles[2].data_available, 0);
  EXPECT_TRUE(m.blocks[1].subtiles.empty());
}

TEST(Dt1Loader, CountsAndLengthsThatCannotBeAllocated) {
  fixture_block a = wall_block(-32), b = wall_block(-32);
  b.subtiles.push_back(subtile(0, 0, format_rle_wall, byte_buffer(64, 0)));
  byte_buffer file = make_dt1({a, b});
  byte_buffer tiles = file;
  // Block 1's header starts at 276 + 96, and its field at +80 is the sub-tile count. A count of -3
  // cannot be allocated and is reported.
  put_i32_at(tiles, 276 + 96 + 80, -3);
  EXPECT_EQ(load_error(tiles), "in block 1, not enough memory for -3 tiles\n");
  byte_buffer bytes = file;
  const size_t header = size_t(276 + 2 * 96);
  // Block a has no sub-tiles, so block 1's first sub-tile header follows both block headers. Its
  // field at +10 is data_length.
  put_i32_at(bytes, header + 10, -9);
  EXPECT_EQ(load_error(bytes), "in block 1, sub-tile 0, not enough memory for -9 bytes\n");
}

// What the file cannot back costs nothing: a 1 KB file claiming 2^31 - 1
// blocks, sub-tiles or bytes loads at once in a few kilobytes.
TEST(Dt1Loader, ClaimsTheFileCannotBack) {
  fixture_block a = wall_block(-32);
  a.subtiles.push_back(subtile(0, 0, format_rle_wall, {0, 2, 9, 9, 0, 0}));
  byte_buffer file = make_dt1({a});
  file.resize(1024);

  byte_buffer blocks = file;
  put_i32_at(blocks, 268, INT32_MAX);
  dt1_model m = loaded(blocks);
  EXPECT_EQ(m.block_count, INT32_MAX);
  // Blocks backed by the file round up: (1024 - 276 + 95) / 96 = 8. The model holds 18 blocks and
  // counts the remaining INT32_MAX - 18 as zero blocks not loaded.
  const int64_t backed = (1024 - 276 + 95) / 96;
  EXPECT_EQ(int64_t(m.blocks.size()), backed + 10);
  EXPECT_EQ(m.zero_blocks_not_loaded, INT32_MAX - backed - 10);

  byte_buffer tiles = file;
  put_i32_at(tiles, 276 + 80, INT32_MAX);
  m = loaded(tiles);
  const int64_t area = 276 + 96;
  // Sub-tile headers start at 372 and take 20 bytes each, so (1024 - 372 + 19) / 20 = 33 are
  // loaded out of the INT32_MAX claimed.
  EXPECT_EQ(int64_t(m.blocks[0].subtiles.size()), (1024 - area + 19) / 20);

  byte_buffer data = file;
  put_i32_at(data, 276 + 96 + 10, INT32_MAX);
  m = loaded(data);
  EXPECT_EQ(m.blocks[0].subtiles[0].header.data_length, INT32_MAX);
  // The header keeps the claimed length, while the view stops at the end of the file: 1024 - 392 =
  // 632 bytes.
  EXPECT_EQ(m.blocks[0].subtiles[0].data_available, 1024 - (area + 20));
}

TEST(Dt1Loader, SharedDataLoadsTwice) {
  fixture_block a = wall_block(-32);
  a.subtiles.push_back(subtile(0, 0, format_rle_wall, {0, 1, 7, 0, 0}));
  a.subtiles.push_back(subtile(32, 0, format_rle_wall, {}));
  byte_buffer file = make_dt1({a});
  const size_t second = 276 + 96 + 20;
  // The second header, at 392, gets data_length 5 and data_offset 40. Offset 40 is where the first
  // sub-tile's data lies after two 20-byte headers, so both views point at the same bytes.
  put_i32_at(file, second + 10, 5);
  put_i32_at(file, second + 16, 40);
  const dt1_model m = loaded(file);
  EXPECT_EQ(m.blocks[0].subtiles[1].data, m.blocks[0].subtiles[0].data);
  EXPECT_EQ(m.blocks[0].subtiles[1].data_available, 5);
}

TEST(Dt1Loader, TruncatedHeadersReadAsZero) {
  fixture_block a = wall_block(-32, 19);
  a.header.main_index = 77;
  byte_buffer file = make_dt1({a, a});
  // The file ends 30 bytes into the second block header. main_index lies within those bytes and
  // survives, while subtiles_offset at +72 reads as 0.
  file.resize(276 + 96 + 30);
  const dt1_model m = loaded(file);
  ASSERT_EQ(m.blocks.size(), 2u);
  EXPECT_EQ(m.blocks[1].header.main_index, 77);
  EXPECT_EQ(m.blocks[1].header.subtiles_offset, 0);
}

// Sharing that would make loading and drawing grow with the square of the
// file's size is refused.
TEST(Dt1Loader, SharingPastReason) {
  fixture_block a = wall_block(-32);
  for (int j = 0; j < 400; ++j) a.subtiles.push_back(subtile(0, 0, format_rle_wall, {}));
  std::vector<fixture_block> blocks(500, wall_block(-32));
  blocks.push_back(a);
  byte_buffer file = make_dt1(blocks);
  const int32_t shared_offset = decode_block_header(
      byte_source{file.data(), int64_t(file.size())}, 276 + 500 * 96).subtiles_offset;
  for (int b = 0; b < 500; ++b) {
    // Every one of the 500 blocks points at block a's 400 sub-tiles through subtiles_offset (+72)
    // and subtile_count (+80).
    put_i32_at(file, size_t(276 + 96 * b + 72), shared_offset);
    put_i32_at(file, size_t(276 + 96 * b + 80), 400);
  }
  EXPECT_EQ(load_error(file), "error : too many blocks share these sub-tiles (at block 114)\n");

  fixture_block c = wall_block(-32);
  for (int j = 0; j < 2000; ++j) c.subtiles.push_back(subtile(0, 0, format_rle_wall, {}));
  byte_buffer data_file = make_dt1({c});
  for (int j = 0; j < 2000; ++j) {
    // All 2000 sub-tiles claim the same 40000 bytes at offset 0.
    put_i32_at(data_file, size_t(276 + 96 + 20 * j + 10), 40000);
    put_i32_at(data_file, size_t(276 + 96 + 20 * j + 16), 0);
  }
  EXPECT_EQ(load_error(data_file), "error : too many sub-tiles share this data (at block 0)\n");

  // Sharing one run of data between a few sub-tiles is fine.
  for (int b = 0; b < 500; ++b) put_i32_at(file, size_t(276 + 96 * b + 80), 2);
  EXPECT_EQ(load_error(file), "loaded");
}
