// Hand-made DT1 files for tests: blocks with sub-tiles whose data can be laid
// out anywhere in the file.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "bytes.h"
#include "dt1.h"

// A sub-tile's header and its data bytes. subtile() sets data_length from the data, and make_dt1
// fills in data_offset.
struct fixture_subtile {
  subtile_header header;
  byte_buffer data;
};

struct fixture_block {
  block_header header;
  std::vector<fixture_subtile> subtiles;
};

// A floor block header: direction 3, height -128 and width 160, with the given animated flag.
inline fixture_block floor_block(bool animated = false) {
  fixture_block b;
  b.header.direction = 3;
  b.header.animated = animated;
  b.header.height = -128;
  b.header.width = 160;
  return b;
}

inline fixture_block wall_block(int32_t height, int32_t orientation = 1) {
  fixture_block b;
  b.header.direction = 1;
  b.header.orientation = orientation;
  b.header.height = height;
  b.header.width = 160;
  return b;
}

// data_length is taken from the data's size, so the header matches its bytes until a test
// overwrites it in the built file.
inline fixture_subtile subtile(int16_t x, int16_t y, uint16_t format,
                               byte_buffer data) {
  fixture_subtile s;
  s.header.x = x;
  s.header.y = y;
  s.header.format = format;
  s.header.data_length = int32_t(data.size());
  s.data = std::move(data);
  return s;
}

// Lays the blocks out as the builder does: each block's headers, then its
// data. With data_last, every block's data goes after all the areas
// instead, in reverse order, so offsets point anywhere.
inline byte_buffer make_dt1(std::vector<fixture_block> blocks,
                            bool data_last = false) {
  // Block headers are first reserved as zeros, because their offsets and lengths are known only
  // once every block's sub-tiles and data are placed.
  byte_buffer out;
  dt1_header h;
  h.block_count = int32_t(blocks.size());
  encode_dt1_header(out, h);
  put_zeros(out, blocks.size() * block_header_size);
  struct pending {
    size_t block, subtile;
  };
  std::vector<pending> later;
  for (size_t b = 0; b < blocks.size(); ++b) {
    fixture_block& fb = blocks[b];
    fb.header.subtiles_offset = int32_t(out.size());
    fb.header.subtile_count = int32_t(fb.subtiles.size());
    put_zeros(out, fb.subtiles.size() * subtile_header_size);
    for (size_t j = 0; j < fb.subtiles.size(); ++j) {
      if (data_last) {
        later.push_back({b, j});
        continue;
      }
      // data_offset is counted from the block's subtiles_offset, not from the start of the file.
      fb.subtiles[j].header.data_offset = int32_t(out.size()) - fb.header.subtiles_offset;
      out.insert(out.end(), fb.subtiles[j].data.begin(), fb.subtiles[j].data.end());
    }
    // With data_last this covers only the sub-tile headers, because the data has not been placed
    // yet.
    fb.header.subtiles_length = int32_t(out.size()) - fb.header.subtiles_offset;
  }
  // Reversing puts the last block's last sub-tile data first, so data offsets can run past other
  // blocks' areas.
  std::reverse(later.begin(), later.end());
  for (const pending& p : later) {
    fixture_block& fb = blocks[p.block];
    fixture_subtile& st = fb.subtiles[p.subtile];
    st.header.data_offset = int32_t(out.size()) - fb.header.subtiles_offset;
    out.insert(out.end(), st.data.begin(), st.data.end());
  }
  // Now that every offset is known, the headers are encoded over the zeros reserved for them.
  for (size_t b = 0; b < blocks.size(); ++b) {
    const fixture_block& fb = blocks[b];
    byte_buffer bytes;
    encode_block_header(bytes, fb.header);
    std::copy(bytes.begin(), bytes.end(), out.begin() + long(dt1_header_size + b * block_header_size));
    for (size_t j = 0; j < fb.subtiles.size(); ++j) {
      bytes.clear();
      encode_subtile_header(bytes, fb.subtiles[j].header);
      std::copy(bytes.begin(), bytes.end(),
                out.begin() + long(fb.header.subtiles_offset + j * subtile_header_size));
    }
  }
  return out;
}

inline std::string as_string(const byte_buffer& b) {
  return std::string(b.begin(), b.end());
}

// Overwrites the four bytes at pos with v, least significant byte first, to change a field of a
// built file.
inline void put_i32_at(byte_buffer& b, size_t pos, int32_t v) {
  for (int i = 0; i < 4; ++i) b[pos + size_t(i)] = uint8_t(uint32_t(v) >> (8 * i));
}
