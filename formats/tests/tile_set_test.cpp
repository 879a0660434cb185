/*
 * Checks that a loaded DT1 model, or a set of blocks taken from several models, is written back
 * byte for byte as `make_dt1` lays it. Blocks come from the fixture and are loaded through
 * `load_dt1`, then rewritten with `tile_set_bytes` or streamed through `write_tile_set` to a sink.
 * Offsets are computed again, bytes usually zero are kept, and data past the file's end is written
 * as zeros. `block_damage` is checked for the message it gives for each kind of cut or bad offset.
 */
#include "tile_set.h"

#include <gtest/gtest.h>

#include "dt1_fixture.h"
#include "dt1_loader.h"

namespace {

// Puts the bytes given into a new model and loads them.
dt1_model loaded(byte_buffer file) {
  dt1_model model;
  model.file = std::move(file);
  load_dt1(model, 0);
  return model;
}

// Blocks of every shape tilepak writes, and bytes it leaves zero set, which
// a copy keeps.
std::vector<fixture_block> shapes() {
  // Nonzero roof, unknown and flag fields on the floor, and nonzero reserved fields on the wall,
  // must survive the copy.
  fixture_block fl = floor_block();
  fl.header.roof_y = -2;
  fl.header.unknown = 0x80000001;
  fl.header.subtile_flags = {1, 2, 3};
  fl.subtiles.push_back(subtile(64, 0, format_raw_diamond, byte_buffer(256, 9)));
  fl.subtiles.push_back(subtile(48, 8, format_rle_floor, {14, 4, 1, 2, 3, 4, 0, 0}));
  fixture_block wall = wall_block(-96, 19);
  wall.header.reserved_1 = 0xDEADBEEF;
  wall.header.reserved_2 = {7};
  wall.header.reserved_3 = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5};
  wall.subtiles.push_back(subtile(0, -32, format_rle_wall, {0, 2, 9, 9, 0, 0}));
  wall.subtiles.back().header.reserved_1 = 0x1234;
  wall.subtiles.back().header.reserved_2 = 0x5678;
  wall.subtiles.back().header.grid_x = 3;
  // A sub-tile with no data at all.
  wall.subtiles.push_back(subtile(32, -32, format_rle_wall, {}));
  fixture_block bare = wall_block(0, 13);
  fixture_block tall = wall_block(5, 1);  // a height tilepak would turn negative
  // bare appears twice, so the file holds two identical blocks.
  return {fl, bare, wall, floor_block(true), tall, bare};
}

}  // namespace

TEST(TileSet, BlocksOfTilepaksLayoutWrittenAgainAreTheFile) {
  const std::vector<fixture_block> all = shapes();
  // Every prefix of the shapes, from one block up to all six.
  for (size_t n = 1; n <= all.size(); ++n) {
    const byte_buffer file = make_dt1({all.begin(), all.begin() + long(n)});
    const dt1_model m = loaded(file);
    // `dt1_size_of` must predict the written size exactly.
    EXPECT_EQ(dt1_size_of(m), int64_t(file.size())) << n;
    EXPECT_EQ(tile_set_bytes(m), file) << n;
  }
}

// Data anywhere in the file comes out laid as tilepak lays it, each block
// as the file holds it.
TEST(TileSet, OffsetsAreComputedAgain) {
  const byte_buffer scattered = make_dt1(shapes(), true);
  const byte_buffer laid = make_dt1(shapes());
  // The scattered file must differ from the laid one, or the test could not tell recomputed
  // offsets from copied ones.
  ASSERT_NE(scattered, laid);
  EXPECT_EQ(tile_set_bytes(loaded(scattered)), laid);

  // Blocks in another order, one twice, from two files.
  const dt1_model a = loaded(scattered), b = loaded(make_dt1({shapes()[2]}));
  tile_set set;
  // a.blocks[4] is tall, and b's only block is the wall. a.blocks[0] twice is written as two full
  // copies, as `make_dt1` lays two equal blocks.
  set.blocks = {a.blocks[4], b.blocks[0], a.blocks[0], a.blocks[0]};
  const std::vector<fixture_block> s = shapes();
  EXPECT_EQ(tile_set_bytes(set), make_dt1({s[4], s[2], s[0], s[0]}));
}

TEST(TileSet, NoBlocksAndBlocksWithoutSubtiles) {
  EXPECT_EQ(tile_set_bytes(tile_set{}), make_dt1({}));
  // A set with no blocks is 276 bytes, the same as `make_dt1` of nothing.
  EXPECT_EQ(tile_set_bytes(tile_set{}).size(), 276u);
  const std::vector<fixture_block> bare(3, wall_block(-32));
  const byte_buffer out = tile_set_bytes(loaded(make_dt1(bare)));
  ASSERT_EQ(out.size(), 276u + 3 * 96);
  // With no sub-tiles, each of the three 96-byte headers points at 276 + 288 = 564, the end of the
  // headers.
  for (int b = 0; b < 3; ++b)
    EXPECT_EQ(decode_block_header(byte_source{out.data(), int64_t(out.size())}, 276 + 96 * b)
                  .subtiles_offset,
              276 + 3 * 96);
}

// Runs longer than the writer's batches go to the sink whole; a sink that
// refuses stops the writing.
TEST(TileSet, LargeRunsAndARefusingSink) {
  fixture_block big = wall_block(-32);
  // Data larger than the writer's batches, so each must reach the sink whole.
  big.subtiles.push_back(subtile(0, 0, format_rle_wall, byte_buffer(300000, 4)));
  big.subtiles.push_back(subtile(0, 0, format_rle_wall, byte_buffer(70000, 5)));
  const std::vector<fixture_block> blocks(3, big);
  const byte_buffer file = make_dt1(blocks);
  const dt1_model m = loaded(file);
  EXPECT_EQ(tile_set_bytes(m), file);

  size_t calls = 0, taken = 0;
  // The sink refuses on its third call. Writing must stop there, return false and hand over less
  // than the whole file.
  EXPECT_FALSE(write_tile_set(m, [&](const uint8_t*, size_t n) {
    taken += n;
    return ++calls < 3;
  }));
  EXPECT_EQ(calls, 3u);
  EXPECT_LT(taken, file.size());
}

// What a file lacks is written as zeros, as the loader reads it.
TEST(TileSet, DataTheFileLacksIsWrittenAsZeros) {
  fixture_block w = wall_block(-32);
  w.subtiles.push_back(subtile(0, 0, format_rle_wall, {1, 2, 3, 4, 5, 6}));
  byte_buffer file = make_dt1({w});
  // Cutting the last two data bytes and regrowing refills them with zeros, which is what the
  // writer must produce.
  file.resize(file.size() - 2);
  const byte_buffer out = tile_set_bytes(loaded(file));
  file.resize(file.size() + 2);
  EXPECT_EQ(out, file);
}

TEST(TileSet, BlockDamage) {
  fixture_block w = wall_block(-32);
  w.subtiles.push_back(subtile(0, 0, format_rle_wall, {0, 1, 7, 0, 0}));
  w.subtiles.push_back(subtile(0, 0, format_rle_wall, {}));
  const byte_buffer file = make_dt1({w, w});
  // second is where block 1's header starts, 276 + 96. area adds the second 96-byte header and 45
  // more bytes, the offset the code marks as block 1's.
  const size_t second = 276 + 96, area = 276 + 2 * 96 + 45;  // block 1's
  struct damage_case {
    const char* name;
    byte_buffer file;
    int64_t block;
    std::string damage;
  };
  // A copy of the file with one 32-bit value replaced at the offset given.
  const auto with = [&](size_t at, int32_t v) {
    byte_buffer f = file;
    put_i32_at(f, at, v);
    return f;
  };
  const auto cut = [&](size_t size) { return byte_buffer(file.begin(), file.begin() + long(size)); };
  // Each case names the block checked and the message expected, where an empty message means no
  // damage. A bad offset on a sub-tile holding no data is not damage.
  const damage_case cases[] = {
      {"whole", file, 1, ""},
      {"the last byte's block", cut(file.size() - 1), 1,
       "the data of its sub-tile 0 runs outside the file"},
      {"cut in the headers", cut(276 + 96 + 95), 1, "its header runs past the end of the file"},
      {"past the end", with(268, 3), 2, "its header runs past the end of the file"},
      {"headers cut", cut(area + 30), 1, "its sub-tile headers run outside the file"},
      {"headers before the file", with(second + 72, -20), 1, "its sub-tile headers run outside the file"},
      {"data before the file", with(area + 16, -2000), 1, "the data of its sub-tile 0 runs outside the file"},
      {"data past the end", with(area + 10, 6), 1, "the data of its sub-tile 0 runs outside the file"},
      {"no data, anywhere", with(area + 20 + 16, -99999), 1, ""},
  };
  for (const damage_case& c : cases) {
    dt1_model m;
    m.file = c.file;
    load_dt1(m, 0);
    EXPECT_EQ(block_damage(m, c.block), c.damage) << c.name;
  }
}
