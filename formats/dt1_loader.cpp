/*
 * Checks a DT1 header and builds the block list from the file's bytes. load_dt1 refuses a bad
 * header and decodes each block header the file holds at least one byte of. It counts the rest as
 * all-zero blocks, then has read_subtiles give each decoded block its sub-tile headers and views
 * of their data, charged to one budget shared by all blocks. block_damage later reports the first
 * way a block's bytes fall outside the file.
 */
#include "dt1_loader.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "fatal.h"
#include "file_system.h"

namespace {

// Up to three long values go to the format; any it does not use are ignored, and output past 159
// characters is cut off.
std::string printed(const char* format, long a, long b = 0, long c = 0) {
  char buf[160];
  std::snprintf(buf, sizeof buf, format, a, b, c);
  return buf;
}

// Rounds toward negative infinity: floor_div(-7, 2) is -4, where -7 / 2 gives -3.
int64_t floor_div(int64_t a, int64_t b) {
  return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

// The records i in [0, count) at first + stride * i that hold at least one
// byte of the file: [lo, hi).
struct index_range {
  int64_t lo, hi;
};
// Record i spans [first + stride * i, first + stride * (i + 1)) and counts when it ends above 0
// and starts below size. Example: first 276, stride 96 and size 500 give hi = floor_div(223, 96) +
// 1 = 3, because record 2 starts at 468. The clamps keep lo <= hi.
index_range backed_records(int64_t first, int64_t stride, int64_t count,
                           int64_t size) {
  const int64_t lo = std::max<int64_t>(0, floor_div(-first, stride));
  const int64_t hi = std::min<int64_t>(count, floor_div(size - first - 1, stride) + 1);
  return {std::min(lo, std::max<int64_t>(hi, 0)), std::max<int64_t>(hi, 0)};
}

void check_dt1_header(const byte_source& src) {
  const dt1_header h = decode_dt1_header(src, 0);
  bool is_dt1 = h.marker_1 == dt1_marker_1 && h.marker_2 == dt1_marker_2;
  for (uint8_t b : h.reserved) is_dt1 = is_dt1 && b == 0;
  // A negative count or an out-of-file start is reported with its value even when the markers are
  // wrong too.
  if (h.block_count < 0)
    throw fatal_error(printed("error : number of blocks is negative (%li)\n",
                              h.block_count));
  is_dt1 = is_dt1 && h.block_headers_offset == dt1_block_headers_offset;
  if (h.block_headers_offset >= src.size)
    throw fatal_error(printed("error : start of blocks (%li) >= size of file (%li)\n",
                              h.block_headers_offset, long(src.size)));
  if (!is_dt1) throw fatal_error("possibly not a dt1 file, stop\n");
}

// Blocks may share sub-tile headers and data, but no file shares them so
// much that loading and drawing them costs more than a few times the file
// itself; past that, sharing only makes time and memory grow with the
// square of the file's size.
constexpr int64_t sharing_allowance = 16;
constexpr int64_t data_allowance_floor = int64_t(16) << 20;

struct loading_budget {
  int64_t subtiles_left;
  int64_t data_left;
};

void read_subtiles(const byte_source& src, loaded_block& block, long b,
                   loading_budget& budget) {
  const block_header& h = block.header;
  if (h.subtile_count < 0)
    throw fatal_error(printed("in block %li, not enough memory for %li tiles\n",
                              b, h.subtile_count));
  const index_range backed =
      backed_records(h.subtiles_offset, subtile_header_size, h.subtile_count, src.size);
  budget.subtiles_left -= backed.hi - backed.lo;
  if (budget.subtiles_left < 0)
    throw fatal_error(printed("error : too many blocks share these sub-tiles (at block %li)\n", b));
  // subtiles[k] holds header backed.lo + k, so headers before the file's start are dropped as well
  // as those past its end.
  block.subtiles.resize(size_t(backed.hi - backed.lo));
  for (int64_t j = backed.lo; j < backed.hi; ++j)
    block.subtiles[size_t(j - backed.lo)].header = decode_subtile_header(
        src, int64_t(h.subtiles_offset) + subtile_header_size * j);

  for (int64_t j = backed.lo; j < backed.hi; ++j) {
    loaded_subtile& st = block.subtiles[size_t(j - backed.lo)];
    if (st.header.data_length < 0)
      throw fatal_error(
          printed("in block %li, sub-tile %li, not enough memory for %li bytes\n",
                  b, long(j), st.header.data_length));
    // Data that starts outside the file is taken as all zeros.
    const int64_t start = int64_t(h.subtiles_offset) + st.header.data_offset;
    if (start >= 0 && start < src.size) {
      // A view into model.file, valid only while that buffer is not freed or reallocated.
      st.data = src.data + start;
      // A length of 100 starting 40 bytes before the end gives 40, and only those 40 are charged
      // to the budget.
      st.data_available = std::min<int64_t>(st.header.data_length, src.size - start);
      budget.data_left -= st.data_available;
      if (budget.data_left < 0)
        throw fatal_error(printed("error : too many sub-tiles share this data (at block %li)\n", b));
    }
  }
}

}  // namespace

void load_dt1(dt1_model& model, int64_t max_zero_blocks) {
  const byte_source src{model.file.data(), int64_t(model.file.size())};
  check_dt1_header(src);
  model.block_count = decode_dt1_header(src, 0).block_count;

  const index_range backed = backed_records(dt1_block_headers_offset, block_header_size,
                                            model.block_count, src.size);
  // backed.lo is 0 because the headers start at 276. Example: size 500 and block_count 10 give
  // backed.hi 3 and 7 zero blocks; with max_zero_blocks 2, blocks gets 5 entries and 5 are not
  // loaded.
  const int64_t zero_blocks = model.block_count - backed.hi;
  const int64_t loaded_zero_blocks = std::min(zero_blocks, max_zero_blocks);
  model.zero_blocks_not_loaded = zero_blocks - loaded_zero_blocks;
  // Cleared first so that no block from an earlier load survives the resize.
  model.blocks.clear();
  model.blocks.resize(size_t(backed.hi + loaded_zero_blocks));
  for (int64_t b = 0; b < backed.hi; ++b)
    model.blocks[size_t(b)].header = decode_block_header(
        src, dt1_block_headers_offset + block_header_size * b);
  // Example: a 1,000,000-byte file with 3 backed blocks allows 16 * 50,001 + 3 = 800,019 sub-tile
  // headers and 16,000,000 + 16,777,216 data bytes.
  loading_budget budget{
      sharing_allowance * (src.size / subtile_header_size + 1) + backed.hi,
      sharing_allowance * src.size + data_allowance_floor};
  for (int64_t b = 0; b < backed.hi; ++b)
    read_subtiles(src, model.blocks[size_t(b)], long(b), budget);
}

void read_dt1_file(const std::string& path, dt1_model& model) {
  const input_fault fault = read_input_file(path, model.file);
  // "opening" is printed once the file is open, before a failed read throws.
  if (fault == input_fault::cannot_open || fault == input_fault::not_regular)
    throw fatal_error("can't open " + path + "\n");
  std::printf("opening %s\n", path.c_str());
  if (fault != input_fault::none) throw fatal_error("can't read " + path + "\n");
}

std::string block_damage(const dt1_model& model, int64_t b) {
  const int64_t size = int64_t(model.file.size());
  // Example: with size 500, block 3's header would end at 276 + 96 * 4 = 660, past the end of the
  // file.
  if (b >= int64_t(model.blocks.size()) ||
      dt1_block_headers_offset + block_header_size * (b + 1) > size)
    return "its header runs past the end of the file";
  const loaded_block& block = model.blocks[size_t(b)];
  const block_header& h = block.header;
  const int64_t headers_end = int64_t(h.subtiles_offset) + int64_t(subtile_header_size) * h.subtile_count;
  if (h.subtile_count > 0 && (h.subtiles_offset < 0 || headers_end > size))
    return "its sub-tile headers run outside the file";
  for (size_t j = 0; j < block.subtiles.size(); ++j) {
    const loaded_subtile& st = block.subtiles[j];
    if (st.data_available < st.header.data_length)
      return "the data of its sub-tile " + std::to_string(j) + " runs outside the file";
  }
  return "";
}
