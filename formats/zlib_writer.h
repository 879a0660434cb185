// A zlib stream made as the data comes, for the image data of PNG files.
//
// zlib stream: a 2-byte header (0x78 0x01: deflate, a window of 32 KiB, no
// dictionary), deflate blocks, then the Adler-32 of the data, big-endian.
// A deflate block, its bits read from the low bit of each byte up:
//   1        last block
//   2        type: 2, Huffman codes of its own
//   5, 5, 4  HLIT - 257, HDIST - 1, HCLEN - 4
//   3 each   HCLEN lengths of the code-length code, in the order
//            16 17 18 0 8 7 9 6 10 5 11 4 12 3 13 2 14 1 15
//   ...      HLIT + HDIST code lengths in that code (16 repeats the last
//            one 3 to 6 times, 17 gives 3 to 10 zeros, 18 11 to 138)
//   ...      symbols, each code sent from its high bit down: 0 to 255 a
//            literal byte, 256 the block's end, 257 to 285 a length of 3 to
//            258 (then extra bits) followed by a distance code
//
// The only matches made are runs of one byte: a literal, then lengths at a
// distance of 1. An indexed sheet is runs of background between textures
// whose noise leaves a search for older strings little to find: there this
// takes a third of the instructions of zlib's fastest level, for smaller
// files once rows are filtered where it pays (png_rows.cpp).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

class zlib_writer {
 public:
  zlib_writer();
  void write(const uint8_t* data, size_t n);
  // The last block and the checksum: the stream is then complete.
  void finish();

  // The stream's whole bytes made so far and not yet taken.
  const uint8_t* bytes() const { return out_.get(); }
  size_t size() const { return out_size_; }
  void take() { out_size_ = 0; }

 private:
  void run(uint8_t value, size_t n);
  void flush_block(bool last);
  uint8_t* room(size_t n);

  // The block so far: a literal byte, or 256 + a length.
  std::unique_ptr<uint16_t[]> symbols_;
  size_t used_ = 0;
  std::array<uint32_t, 286> counts_{};  // of each literal and length symbol
  // A run of one value whose end has not been seen: it may go on in the
  // next write.
  uint8_t run_value_ = 0;
  size_t run_length_ = 0;
  uint32_t adler_ = 1;
  uint64_t bits_ = 0;  // fewer than 8 not yet in a byte, from the low bit
  unsigned bit_count_ = 0;
  std::unique_ptr<uint8_t[]> out_;
  size_t out_size_ = 0, out_capacity_ = 0;
};

// Code lengths for a Huffman code of the symbols that occur (their counts
// summing to less than 2^32), none longer than max_bits: at least two
// symbols get a code, so that the code is complete, as every reader
// accepts.
void huffman_code_lengths(const uint32_t* counts, size_t n, unsigned max_bits, uint8_t* lengths);
