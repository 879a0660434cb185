// A DT1 file and a -blocks list through everything tilepick does short of
// writing the file: what it copies loads again with every block as the
// file held it, and copies again to the same bytes.
//
// Input: the list's length, the list, a byte of choices (bit 0 a list is
// given, bits 1 to 3 the fields filtered on, bit 4 the file named twice),
// one signed byte per field filtered on, then the DT1 file.
#include <algorithm>
#include <cstdint>
#include <map>

#include "checks.h"
#include "dt1_loader.h"
#include "fatal.h"
#include "input.h"
#include "pick_program.h"

namespace {

// Sets may be 2 GB; the fuzzer has no use for the slow ones.
constexpr int64_t max_output = int64_t(16) << 20;

byte_buffer encode(const block_header& h) {
  byte_buffer out;
  encode_block_header(out, h);
  return out;
}

byte_buffer encode(const subtile_header& h) {
  byte_buffer out;
  encode_subtile_header(out, h);
  return out;
}

// Equal but for where the block's area lies.
bool same_header(block_header a, block_header b) {
  a.subtiles_offset = b.subtiles_offset;
  a.subtiles_length = b.subtiles_length;
  return encode(a) == encode(b);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_input in{data, size};
  const size_t list_length = in.u8();
  const std::string list(reinterpret_cast<const char*>(in.data), std::min(list_length, in.size));
  in.data += list.size();
  in.size -= list.size();
  const uint8_t choices = in.u8();

  pick_request request;
  request.out = "out.dt1";
  pick_input x;
  x.path = "x.dt1";
  try {
    if (choices & 1) {
      x.ranges = read_block_list(list, x.path);
      x.listed = true;
    }
  } catch (const fatal_error&) {
    return 0;
  }
  if (choices & 2) x.filter.orientation = int8_t(in.u8());
  if (choices & 4) x.filter.main_index = int8_t(in.u8());
  if (choices & 8) x.filter.sub_index = int8_t(in.u8());
  request.inputs.push_back(x);
  // The same file again, all of it.
  if (choices & 16) {
    request.inputs.emplace_back();
    request.inputs.back().path = x.path;
  }

  dt1_model model;
  model.file.assign(in.data, in.data + in.size);
  tile_set set;
  try {
    load_dt1(model, 0);
    pick_from_files(request, {{x.path, &model}}, set);
  } catch (const fatal_error&) {
    return 0;
  }
  check(!set.blocks.empty() && dt1_size_of(set) <= INT32_MAX);
  if (dt1_size_of(set) > max_output) return 0;

  const byte_buffer out = tile_set_bytes(set);
  check(int64_t(out.size()) == dt1_size_of(set));
  dt1_model again;
  again.file = out;
  try {
    load_dt1(again, 0);
  } catch (const fatal_error&) {
    check(false);
  }
  check(again.blocks.size() == set.blocks.size());
  for (size_t b = 0; b < set.blocks.size(); ++b) {
    const loaded_block &was = set.blocks[b], &now = again.blocks[b];
    check(block_damage(again, int64_t(b)).empty());
    check(same_header(was.header, now.header));
    check(was.subtiles.size() == now.subtiles.size());
    for (size_t j = 0; j < was.subtiles.size(); ++j) {
      subtile_header h = was.subtiles[j].header;
      h.data_offset = now.subtiles[j].header.data_offset;
      check(encode(h) == encode(now.subtiles[j].header));
      const int64_t n = h.data_length;
      check(was.subtiles[j].data_available == n && now.subtiles[j].data_available == n);
      check(n == 0 || std::equal(was.subtiles[j].data, was.subtiles[j].data + n, now.subtiles[j].data));
    }
  }
  check(tile_set_bytes(again) == out);
  return 0;
}
