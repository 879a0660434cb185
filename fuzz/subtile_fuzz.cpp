// The sub-tile decoders on arbitrary data, with a check that they put points
// only on the rows rows_put names.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "input.h"
#include "pcx_io.h"
#include "subtile.h"

namespace {

constexpr int target_size = 128;

void draw(image8* t, int colour, int x, int y, const loaded_subtile& st) {
  clear_image(t, colour);
  draw_block(t, x, y, std::vector<loaded_subtile>{st});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bitmap_ptr a = make_sheet(target_size, target_size);
  static bitmap_ptr b = make_sheet(target_size, target_size);
  fuzz_input in{data, size};
  const int x = in.i16() % 160, y = in.i16() % 160;
  loaded_subtile st;
  st.header.format = in.u8() & 1 ? format_raw_diamond : in.u16();
  const uint16_t cut = in.u16();
  // The data lies in a buffer of its exact size, so any read past it shows.
  const std::vector<uint8_t> bytes(in.data, in.data + in.size);
  // Data may run on past the end of the file (read as zeros) or be cut.
  st.data = bytes.data();
  st.header.data_length = int32_t(bytes.size()) + (cut & 1 ? cut >> 2 : 0);
  if (st.header.format == format_raw_diamond && cut & 2) st.header.data_length = 256;
  st.data_available = std::min<int64_t>(int64_t(bytes.size()), st.header.data_length);

  decode_rle(a.get(), x, y, bytes.data(), int64_t(bytes.size()));
  decode_raw_diamond(a.get(), x, y, bytes.data(), int64_t(bytes.size()));

  // A point is put where both backgrounds were drawn over alike.
  draw(a.get(), 0xAB, x, y, st);
  draw(b.get(), 0xCD, x, y, st);
  const row_span rows = rows_put(st);
  for (int ty = 0; ty < target_size; ++ty)
    for (int tx = 0; tx < target_size; ++tx) {
      if (a->line[ty][tx] != b->line[ty][tx]) continue;
      const int row = ty - y;
      if (!rows.any || row < rows.top || row > rows.bottom) std::abort();
    }
  return 0;
}
