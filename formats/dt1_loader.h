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
#include "tile_set.h"

// A whole DT1 file and the set of its blocks, which view its bytes.
struct dt1_model : tile_set {
  byte_buffer file;
  int32_t block_count = 0;
  // blocks holds them all in file order but for the last
  // zero_blocks_not_loaded, all-zero blocks wholly past the end of the file.
};

// Reads a DT1 file into model.file, printing "opening <path>" once it is
// open. Throws fatal_error "can't open" or "can't read".
void read_dt1_file(const std::string& path, dt1_model& model);

// Loads a DT1 file's bytes. At most max_zero_blocks of the all-zero blocks
// past the end of the file are loaded. Throws fatal_error with the loader's
// message for a file it refuses.
void load_dt1(dt1_model& model, int64_t max_zero_blocks);

// Why block b cannot be copied as the file holds it ("its header runs past
// the end of the file", ...), or "" when its header, its sub-tile headers
// and all their data lie wholly in the file. b is below block_count.
std::string block_damage(const dt1_model& model, int64_t b);
