// Reading a whole DT1 file into memory for the programs that draw it.
//
// The header is checked; everything after it is read on as it is, bytes
// past the end of the file reading as 0. Counts the file cannot back cost
// nothing: block headers wholly past the end are all-zero blocks and are
// only counted, sub-tile headers wholly past the end are all-zero sub-tiles
// (which draw nothing) and are dropped, and sub-tile data is a view into the
// file, never a copy. Blocks may share sub-tile headers and data, within a
// small multiple of the file's size.
#pragma once

#include <cstdint>
#include <string>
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

struct dt1_model {
  byte_buffer file;
  int32_t block_count = 0;
  // The first blocks in file order; the rest, up to block_count, are
  // all-zero blocks that lie wholly past the end of the file.
  std::vector<loaded_block> blocks;
  int64_t zero_blocks_not_loaded = 0;
};

// Reads a DT1 file into model.file, printing "opening <path>" once it is
// open. Throws fatal_error "can't open" or "can't read".
void read_dt1_file(const std::string& path, dt1_model& model);

// Loads a DT1 file's bytes. At most max_zero_blocks of the all-zero blocks
// past the end of the file are loaded. Throws fatal_error with the loader's
// message for a file it refuses.
void load_dt1(dt1_model& model, int64_t max_zero_blocks);
