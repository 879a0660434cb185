// Sheets of any size and pixels given to the builder's tests and encoders,
// with boxes past every edge, checked against a plain reading of the rules:
// a point outside the sheet reads -1, which a floor stores as 255 and a
// wall's clipped copy leaves transparent.
//
// The first byte picks how the pixels are given: as raw bytes, or (odd) as
// one 32-bit mask of opaque columns per row, lined up with the box, so that
// the input chooses the shapes of the runs: the densest rows, shifted rows,
// full rows.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "checks.h"
#include "input.h"
#include "pcx_io.h"
#include "subtile.h"

namespace {

int point(image8* s, int64_t x, int64_t y) {
  return x >= 0 && y >= 0 && x < s->w && y < s->h ? s->line[y][x] : -1;
}

bool in_diamond(int c, int r) {
  return r < diamond_height && c >= diamond_rows[size_t(r)].x_offset &&
         c < diamond_rows[size_t(r)].x_offset + diamond_rows[size_t(r)].width;
}

void check_box(image8* s, int64_t x, int64_t y, bool diamond) {
  bool empty = true, opaque = true;
  const int rows = diamond ? diamond_height : cell_size;
  std::vector<int> expected(size_t(cell_size * rows), 0);
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cell_size; ++c) {
      if (diamond && !in_diamond(c, r)) continue;
      const int p = point(s, x + c, y + r);
      empty = empty && p == 0;
      opaque = opaque && p != 0;
      expected[size_t(r * cell_size + c)] = diamond ? (p & 0xFF) : (p < 0 ? 0 : p);
    }
  if (diamond) {
    check(diamond_is_empty(s, x, y) == (empty ? -1 : 0));
    check(diamond_is_opaque(s, x, y) == (opaque ? -1 : 0));
    byte_buffer raw;
    write_raw_diamond(raw, s, x, y);
    check(raw.size() == diamond_pixels);
    size_t k = 0;
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < cell_size; ++c)
        if (in_diamond(c, r)) check(raw[k++] == expected[size_t(r * cell_size + c)]);
  } else {
    check(cell_is_empty(s, x, y) == (empty ? -1 : 0));
  }

  byte_buffer coded;
  write_rle_cell(coded, s, x, y, diamond ? rle_diamond_mode : rle_whole_cell_mode);
  check(coded.size() <= size_t(diamond ? max_rle_diamond_bytes : max_rle_cell_bytes));
  static bitmap_ptr back = make_sheet(cell_size, cell_size);
  clear_image(back.get());
  decode_rle(back.get(), 0, 0, coded.data(), int64_t(coded.size()));
  for (int r = 0; r < cell_size; ++r)
    for (int c = 0; c < cell_size; ++c)
      check(back->line[r][c] == (r < rows ? expected[size_t(r * cell_size + c)] : 0));
}

void fill_raw(image8* sheet, fuzz_input& in) {
  for (int r = 0; r < sheet->h; ++r)
    for (int c = 0; c < sheet->w; ++c) {
      // Runs of zeros matter as much as colours: a byte below 64 makes one.
      const uint8_t b = in.u8();
      sheet->line[r][c] = b < 64 ? 0 : b;
    }
}

// Bit j of a row's mask is column x + j of the box, and of every 32nd
// column on either side.
void fill_masks(image8* sheet, int64_t x, fuzz_input& in) {
  for (int r = 0; r < sheet->h; ++r) {
    const uint32_t mask = in.u32();
    const uint8_t colour = in.u8();
    for (int c = 0; c < sheet->w; ++c) {
      const int bit = int(((c - x) % 32 + 32) % 32);
      sheet->line[r][c] = mask >> bit & 1 ? uint8_t(1 + (colour + c) % 255) : 0;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_input in{data, size};
  const bool masks = in.u8() & 1;
  const int w = 1 + in.u8() % 96, h = 1 + in.u8() % 96;
  const int64_t x = int64_t(in.i16() % (w + 80)) - 40, y = int64_t(in.i16() % (h + 80)) - 40;
  bitmap_ptr sheet = make_sheet(w, h);
  if (masks)
    fill_masks(sheet.get(), x, in);
  else
    fill_raw(sheet.get(), in);
  check_box(sheet.get(), x, y, true);
  check_box(sheet.get(), x, y, false);
  return 0;
}
