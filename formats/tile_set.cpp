/*
 * Works out how large a DT1 file made from a set's blocks is, and streams that file to a sink. The
 * file holds the header, then every block header with its offsets worked out again from sizes,
 * then each block's area of sub-tile headers followed by their data. area_size_of and dt1_size_of
 * use the same sums as write_tile_set, so tile_set_bytes can reserve the exact size before it
 * writes.
 */
#include "tile_set.h"

#include <algorithm>

namespace {

constexpr size_t batch = size_t(1) << 17;

}  // namespace

int64_t area_size_of(const loaded_block& b) {
  int64_t size = int64_t(subtile_header_size) * int64_t(b.subtiles.size());
  // A negative data_length counts as 0, here and in the writer, so the sizes and offsets always
  // agree.
  for (const loaded_subtile& st : b.subtiles) size += std::max<int32_t>(st.header.data_length, 0);
  return size;
}

int64_t dt1_size_of(const tile_set& set) {
  int64_t size = dt1_header_size + int64_t(block_header_size) * int64_t(set.blocks.size());
  for (const loaded_block& b : set.blocks) size += area_size_of(b);
  return size;
}

bool write_tile_set(const tile_set& set, const byte_sink& sink) {
  byte_buffer out;
  out.reserve(batch + dt1_header_size + block_header_size * set.blocks.size());
  dt1_header h;
  h.block_count = int32_t(set.blocks.size());
  encode_dt1_header(out, h);

  // Offsets stay within 32 bits, as the caller made sure.
  int64_t area = dt1_header_size + int64_t(block_header_size) * int64_t(set.blocks.size());
  for (const loaded_block& b : set.blocks) {
    block_header bh = b.header;
    // For two blocks, block 0's area starts at dt1_header_size + 2 * block_header_size, and block
    // 1's area starts where block 0's ends.
    bh.subtiles_offset = int32_t(area);
    bh.subtiles_length = int32_t(area_size_of(b));
    bh.subtile_count = int32_t(b.subtiles.size());
    encode_block_header(out, bh);
    area += bh.subtiles_length;
  }

  const auto flush = [&]() {
    // An empty buffer counts as taken without calling the sink.
    const bool taken = out.empty() || sink(out.data(), out.size());
    out.clear();
    return taken;
  };
  for (const loaded_block& b : set.blocks) {
    // Offsets are relative to the block's area. With 3 sub-tiles, the first data starts at 3 *
    // subtile_header_size, just past the headers.
    int64_t data_offset = subtile_header_size * int64_t(b.subtiles.size());
    for (const loaded_subtile& st : b.subtiles) {
      subtile_header sh = st.header;
      sh.data_offset = int32_t(data_offset);
      encode_subtile_header(out, sh);
      data_offset += std::max<int32_t>(sh.data_length, 0);
    }
    for (const loaded_subtile& st : b.subtiles) {
      const int64_t length = std::max<int32_t>(st.header.data_length, 0);
      // Only the bytes a sub-tile actually holds are copied, at most its length; the rest becomes
      // zeros below.
      const int64_t held = std::clamp<int64_t>(st.data ? st.data_available : 0, 0, length);
      if (out.size() >= batch && !flush()) return false;
      // A large run goes straight to the sink rather than through the batch.
      if (held >= int64_t(batch)) {
        // Flushing first keeps the buffered bytes ahead of this run, so the file stays in order.
        if (!flush() || !sink(st.data, size_t(held))) return false;
      } else if (held > 0) {
        out.insert(out.end(), st.data, st.data + held);
      }
      // Zeros go in pieces of at most batch bytes, so the buffer stays bounded.
      for (int64_t zeros = length - held; zeros > 0;) {
        const int64_t n = std::min<int64_t>(zeros, int64_t(batch));
        put_zeros(out, size_t(n));
        zeros -= n;
        if (out.size() >= batch && !flush()) return false;
      }
    }
    if (out.size() >= batch && !flush()) return false;
  }
  return flush();
}

byte_buffer tile_set_bytes(const tile_set& set) {
  byte_buffer bytes;
  bytes.reserve(size_t(dt1_size_of(set)));
  // The sink always accepts, so the result of write_tile_set is not checked.
  write_tile_set(set, [&](const uint8_t* p, size_t n) {
    bytes.insert(bytes.end(), p, p + n);
    return true;
  });
  return bytes;
}
