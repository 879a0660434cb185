// A tile set decoded once: its blocks in order, each with its header and
// its sub-tiles, whose data are views into the DT1 files the blocks were
// read from. The loader makes one of a whole file (dt1_loader.h), and
// blocks picked from several files make one too; either way the files'
// bytes must outlive the set. tilerip's placing, tileview's layout and the
// page's layout read any set.
//
// Written out, a set is laid out as tilepak lays a DT1 file:
//
//   dt1_header                     block_count = the set's blocks
//   block headers                  96 bytes each, in set order
//   block 0's area                 its sub-tile headers, then their data
//   block 1's area                 in the same order, back to back
//   ...                            up to the last byte of the file
//
// Every byte of a block's header and of its sub-tile headers is kept, but
// for the fields that say where things lie: subtiles_offset,
// subtiles_length, subtile_count and each data_offset. So the blocks of a
// file tilepak wrote, written out in their order, are that file again.
#pragma once

#include <cstdint>
#include <vector>

#include "bytes.h"
#include "dt1.h"
#include "subtile.h"

// Bits of loaded_block::class_bits.
constexpr int class_floor = 2;
constexpr int class_wall = 4;
constexpr int class_static_floor = 8;
constexpr int class_animated_floor = 16;
constexpr int class_upper_wall = 32;
constexpr int class_lower_wall = 64;

struct loaded_block {
  block_header header;
  std::vector<loaded_subtile> subtiles;
  // Set by the extractor.
  int class_bits = 0;
  int kind = 0;
  int32_t pcx_x = 0;
  int32_t pcx_y = 0;
};

struct tile_set {
  std::vector<loaded_block> blocks;
  // All-zero blocks past the end of the file a set was loaded from, counted
  // but not held; the loader's only.
  int64_t zero_blocks_not_loaded = 0;
};

// The size of the DT1 file of the set's blocks, and of one block's area.
int64_t dt1_size_of(const tile_set& set);
int64_t area_size_of(const loaded_block& block);

// The DT1 file of the set's blocks, handed to sink in pieces of about
// 128 KB; false as soon as the sink refuses one. Data a sub-tile's file did
// not hold (past its data_available) is written as zeros. The caller sees
// first that dt1_size_of(set) fits the format's 32-bit offsets.
bool write_tile_set(const tile_set& set, const byte_sink& sink);
byte_buffer tile_set_bytes(const tile_set& set);
