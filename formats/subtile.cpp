/*
 * Turns a sheet's 32-column boxes into subtile data and draws such data back. Encoding builds a
 * view in which each box row is read in place when the box lies inside the sheet, or copied with
 * outside points filled; a bitmask per row marks the nonzero points, for a diamond only those
 * within its shape. A view becomes a raw diamond or runs, each run a gap and a count before its
 * bytes, each row ended by a 0, 0 pair. Decoding pads data shorter than its declared length with
 * zeros and clips every write to the target.
 */
#include "subtile.h"

#include <algorithm>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "image.h"

namespace {

bool box_inside(const image8* s, int64_t x, int64_t y, int w, int h) {
  return x >= 0 && y >= 0 && x + w <= s->w && y + h <= s->h;
}

bool row_inside(const image8* s, int64_t y) { return y >= 0 && y < s->h; }

// The part [from, to) of a row's columns that lies inside the sheet.
struct column_range {
  int64_t from, to;
  bool empty() const { return from >= to; }
};
// The result may be empty: from -40 to -8 gives 0 to -8.
column_range clip_columns(const image8* s, int64_t from, int64_t to) {
  return {std::max<int64_t>(from, 0), std::min<int64_t>(to, s->w)};
}

// Bit j set when point j of the 32 at p is not 0.
uint32_t nonzero_bits(const uint8_t* p) {
#if defined(__SSE2__)
  // Each 16-byte half is compared with zero, movemask packs one bit per byte that equals zero, and
  // inverting leaves the nonzero points. All 32 bytes at p must be readable.
  const __m128i zero = _mm_setzero_si128();
  const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
  const uint32_t zeros =
      uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(lo, zero))) |
      uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(hi, zero))) << 16;
  return ~zeros;
#else
  uint32_t bits = 0;
  for (int j = 0; j < cell_size; ++j) bits |= uint32_t(p[j] != 0) << j;
  return bits;
#endif
}

// Undefined for 0; every caller checks that bits is not 0 first.
int lowest_bit(uint32_t bits) { return __builtin_ctz(bits); }

constexpr std::array<uint32_t, diamond_height> make_diamond_bits() {
  std::array<uint32_t, diamond_height> bits{};
  for (size_t r = 0; r < bits.size(); ++r) {
    const diamond_row d = diamond_rows[r];
    // A width of 32 is set apart because shifting 1u by 32 is undefined; otherwise width 4 at
    // offset 14 gives 0xF << 14, bits 14 to 17.
    bits[r] = (d.width == 32 ? ~0u : (1u << d.width) - 1) << d.x_offset;
  }
  return bits;
}
// The diamond's points in each row of its box, as bits of the 32 columns.
constexpr std::array<uint32_t, diamond_height> diamond_bits = make_diamond_bits();

// One row's runs: the points whose bits are set, at most
// max_rle_row_bytes.
uint8_t* encode_rle_row(uint8_t* out, const uint8_t* row, uint32_t bits) {
  // Example: bits 4, 5 and 6 set gives start 4 and first clear bit 7, so it writes gap 4, count 3,
  // the three bytes, then 0, 0.
  int column = 0;
  while (bits != 0) {
    const int start = lowest_bit(bits);
    const uint32_t gaps_after = ~bits & (~0u << start);
    const int end = gaps_after == 0 ? cell_size : lowest_bit(gaps_after);
    *out++ = uint8_t(start - column);
    *out++ = uint8_t(end - start);
    std::memcpy(out, row + start, size_t(end - start));
    out += end - start;
    column = end;
    // A run reaching column 32 ends the row, since shifting by 32 would be undefined.
    bits = end == cell_size ? 0 : bits & (~0u << end);
  }
  *out++ = 0;
  *out++ = 0;
  return out;
}

void append_rle(byte_buffer& out, const uint8_t* const* rows,
                const uint32_t* bits, int n) {
  // All n rows are coded into one stack buffer and appended to out in a single insert.
  uint8_t coded[max_rle_cell_bytes];
  uint8_t* end = coded;
  for (int r = 0; r < n; ++r) end = encode_rle_row(end, rows[r], bits[r]);
  out.insert(out.end(), coded, end);
}

// The 32 points of a box row from x that lie inside the sheet (its columns
// `in`), the others set to `outside`.
const uint8_t* copy_clipped_row(const image8* s, int64_t x, int64_t y,
                                column_range in, uint8_t outside, uint8_t* row) {
  // Example: x of -5 copies the sheet's columns 0 to 26 to positions 5 to 31, leaving 5 points set
  // to outside.
  std::memset(row, outside, cell_size);
  if (row_inside(s, y) && !in.empty())
    std::memcpy(row + (in.from - x), s->line[y] + in.from, size_t(in.to - in.from));
  return row;
}

// A 32 x 32 cell as blit copies it: points outside the sheet are 0. Rows
// wholly inside are read in place; the others are completed in `cut`.
struct cell_view {
  const uint8_t* rows[cell_size];
  uint32_t bits[cell_size];
  uint8_t cut[cell_size][cell_size];
};

void view_cell(const image8* s, int64_t x, int64_t y, cell_view& v) {
  const column_range in = clip_columns(s, x, x + cell_size);
  // Only a box whose 32 columns all lie in the sheet is read in place; otherwise every row is
  // copied, its outside points 0 and so never encoded.
  const bool columns_inside = in.from == x && in.to == x + cell_size;
  for (int r = 0; r < cell_size; ++r) {
    const bool inside = row_inside(s, y + r);
    v.rows[r] = inside && columns_inside
                    ? s->line[y + r] + x
                    : copy_clipped_row(s, x, y + r, in, 0, v.cut[r]);
    v.bits[r] = nonzero_bits(v.rows[r]);
  }
}

// Walks run-length data as the decoder reads it. Bytes from `available` to
// `length` are taken as 0; no byte at or past `length` is read. on_run gets
// the row and column of each run, the run's bytes that are in the data, and
// the run's length within the data (the rest of which is zeros).
// Stops once row reaches row_limit, since rows only grow.
template <class run_fn>
void walk_rle(const uint8_t* data, int64_t available, int64_t length,
              int64_t row_limit, run_fn on_run) {
  // Example: length 10, available 6, data starting with gap 2 and count 6: run stays 6, present
  // becomes 4, so on_run gets 4 bytes and 2 to treat as zeros; the next pair starts at 8, past
  // available, and the walk ends.
  available = std::max<int64_t>(0, std::min(available, length));
  int64_t row = 0, column = 0, i = 0;
  while (length - i >= 2) {
    if (i >= available) return;  // only terminators remain
    const uint8_t gap = data[i];
    // A pair cut after its gap byte reads its count as 0.
    const uint8_t count = i + 1 < available ? data[i + 1] : 0;
    i += 2;
    if (gap == 0 && count == 0) {
      if (++row >= row_limit) return;
      column = 0;
      continue;
    }
    column += gap;
    // A count reaching past length is cut to the bytes left, so no run claims bytes beyond the
    // data.
    const int64_t run = std::min<int64_t>(count, length - i);
    const int64_t present = std::max<int64_t>(0, std::min(run, available - i));
    if (run > 0) on_run(row, column, data + i, present, run);
    column += count;
    i += count;
  }
}

void put_row_bytes(image8* t, int64_t x, int64_t y, const uint8_t* bytes,
                   int64_t n) {
  if (!row_inside(t, y)) return;
  const column_range in = clip_columns(t, x, x + n);
  if (in.empty()) return;
  std::memcpy(t->line[y] + in.from, bytes + (in.from - x),
              size_t(in.to - in.from));
}

void put_row_zeros(image8* t, int64_t x, int64_t y, int64_t n) {
  if (!row_inside(t, y)) return;
  const column_range in = clip_columns(t, x, x + n);
  if (in.empty()) return;
  std::memset(t->line[y] + in.from, 0, size_t(in.to - in.from));
}

void decode_rle_padded(image8* t, int64_t x, int64_t y, const uint8_t* data,
                       int64_t available, int64_t length) {
  // The row limit is the rows left below y, so rows past the target's bottom are not walked.
  walk_rle(data, available, length, int64_t(t->h) - y,
           [&](int64_t row, int64_t column, const uint8_t* bytes,
               int64_t present, int64_t run) {
             put_row_bytes(t, x + column, y + row, bytes, present);
             // Bytes the data lacks are drawn as 0; gaps between runs leave the target's points as
             // they were.
             put_row_zeros(t, x + column + present, y + row, run - present);
           });
}

void decode_raw_padded(image8* t, int64_t x, int64_t y, const uint8_t* data,
                       int64_t available, int64_t length) {
  // Data of any other length draws nothing.
  if (length != diamond_pixels) return;
  uint8_t padded[diamond_pixels] = {};
  const int64_t present = std::clamp<int64_t>(available, 0, length);
  if (present > 0) std::memcpy(padded, data, size_t(present));
  const uint8_t* p = padded;
  for (const diamond_row& d : diamond_rows) {
    // Every point, zeros included, overwrites the target, unlike runs, whose gaps leave it
    // untouched.
    put_row_bytes(t, x + d.x_offset, y, p, d.width);
    p += d.width;
    ++y;
  }
}

// The diamond's 256 points in diamond order.
void append_raw_diamond(byte_buffer& out, const diamond_view& v) {
  uint8_t raw[diamond_pixels];
  uint8_t* end = raw;
  for (int r = 0; r < diamond_height; ++r) {
    const diamond_row d = diamond_rows[size_t(r)];
    std::memcpy(end, v.rows[r] + d.x_offset, size_t(d.width));
    end += d.width;
  }
  out.insert(out.end(), raw, end);
}

}  // namespace

void view_diamond(const image8* s, int64_t x, int64_t y, diamond_view& v) {
  // The whole 32 by diamond_height box must be inside for rows to be read in place.
  const bool inside = box_inside(s, x, y, cell_size, diamond_height);
  const column_range in = clip_columns(s, x, x + cell_size);
  for (int r = 0; r < diamond_height; ++r) {
    // getpixel reads -1 outside the sheet; kept to 8 bits, 255.
    v.rows[r] = inside ? s->line[y + r] + x
                       : copy_clipped_row(s, x, y + r, in, 255, v.cut[r]);
    // Outside points read as 255, so a diamond reaching past the sheet counts them as painted: it
    // is never empty there and can be opaque.
    v.bits[r] = nonzero_bits(v.rows[r]) & diamond_bits[size_t(r)];
  }
}

bool diamond_view_empty(const diamond_view& v) {
  uint32_t any = 0;
  for (uint32_t bits : v.bits) any |= bits;
  return any == 0;
}

bool diamond_view_opaque(const diamond_view& v) {
  for (int r = 0; r < diamond_height; ++r)
    if (v.bits[r] != diamond_bits[size_t(r)]) return false;
  return true;
}

uint16_t append_diamond(byte_buffer& out, const diamond_view& v) {
  // Raw data is used only when every point of the diamond is nonzero; any 0 point makes the
  // diamond runs of its nonzero points.
  if (!diamond_view_opaque(v)) {
    append_rle(out, v.rows, v.bits, diamond_height);
    return format_rle_floor;
  }
  append_raw_diamond(out, v);
  return format_raw_diamond;
}

// Returns -1 when opaque and 0 otherwise, as diamond_is_empty and cell_is_empty do for their
// tests.
int diamond_is_opaque(const image8* s, int64_t x, int64_t y) {
  diamond_view v;
  view_diamond(s, x, y, v);
  return diamond_view_opaque(v) ? -1 : 0;
}

int diamond_is_empty(const image8* s, int64_t x, int64_t y) {
  diamond_view v;
  view_diamond(s, x, y, v);
  return diamond_view_empty(v) ? -1 : 0;
}

int cell_is_empty(const image8* s, int64_t x, int64_t y) {
  // Points outside the sheet read -1, so such a cell is never empty.
  if (!box_inside(s, x, y, cell_size, cell_size)) return 0;
  for (int r = 0; r < cell_size; ++r)
    if (nonzero_bits(s->line[y + r] + x) != 0) return 0;
  return -1;
}

void write_raw_diamond(byte_buffer& out, const image8* s, int64_t x,
                       int64_t y) {
  diamond_view v;
  view_diamond(s, x, y, v);
  append_raw_diamond(out, v);
}

void write_rle_cell(byte_buffer& out, const image8* s, int64_t x, int64_t y,
                    int mode) {
  // The diamond mode encodes only the diamond's nonzero points, outside points counted as 255; the
  // other encodes the full 32 by 32 cell, outside points as 0.
  if (mode == rle_diamond_mode) {
    diamond_view v;
    view_diamond(s, x, y, v);
    append_rle(out, v.rows, v.bits, diamond_height);
  } else {
    cell_view v;
    view_cell(s, x, y, v);
    append_rle(out, v.rows, v.bits, cell_size);
  }
}

void decode_raw_diamond(image8* t, int64_t x, int64_t y, const uint8_t* data,
                        int64_t length) {
  decode_raw_padded(t, x, y, data, length, length);
}

void decode_rle(image8* t, int64_t x, int64_t y, const uint8_t* data,
                int64_t length) {
  decode_rle_padded(t, x, y, data, length, length);
}

void draw_block(image8* t, int64_t x, int64_t y,
                const std::vector<loaded_subtile>& subtiles) {
  // Subtiles are drawn in order at their header offsets, so a later one's points cover an earlier
  // one's.
  for (const loaded_subtile& st : subtiles) {
    const int64_t sx = x + st.header.x, sy = y + st.header.y;
    if (st.header.format == format_raw_diamond)
      decode_raw_padded(t, sx, sy, st.data, st.data_available,
                        st.header.data_length);
    else
      decode_rle_padded(t, sx, sy, st.data, st.data_available,
                        st.header.data_length);
  }
}

void mark_indices_drawn(const std::vector<loaded_subtile>& subtiles,
                        std::array<bool, 256>& drawn) {
  for (const loaded_subtile& st : subtiles) {
    if (st.header.format == format_raw_diamond) {
      if (st.header.data_length != diamond_pixels) continue;
      const int64_t present = std::clamp<int64_t>(st.data_available, 0, diamond_pixels);
      for (int64_t i = 0; i < present; ++i) drawn[st.data[i]] = true;
      // Decoding pads missing bytes with 0, so a short raw diamond also draws index 0.
      if (present < diamond_pixels) drawn[0] = true;
      continue;
    }
    walk_rle(st.data, st.data_available, st.header.data_length, INT64_MAX,
             [&](int64_t, int64_t, const uint8_t* bytes, int64_t present, int64_t run) {
               for (int64_t i = 0; i < present; ++i) drawn[bytes[i]] = true;
               if (present < run) drawn[0] = true;
             });
  }
}

// The first and last rows that hold a run; a row of just its terminator does not count. Rows only
// grow, so the last run seen gives the bottom.
row_span rows_put(const loaded_subtile& st) {
  row_span span;
  if (st.header.format == format_raw_diamond) {
    if (st.header.data_length == diamond_pixels)
      span = {true, 0, diamond_height - 1};
    return span;
  }
  walk_rle(st.data, st.data_available, st.header.data_length, INT64_MAX,
           [&](int64_t row, int64_t, const uint8_t*, int64_t, int64_t) {
             if (!span.any) span = {true, row, row};
             span.bottom = row;
           });
  return span;
}

// The box spans each run's full length, zeros past the data included; top is the first run's row,
// since rows only grow.
point_box points_put(const loaded_subtile& st) {
  point_box box;
  if (st.header.format == format_raw_diamond) {
    if (st.header.data_length == diamond_pixels)
      box = {true, 0, 0, cell_size - 1, diamond_height - 1};
    return box;
  }
  walk_rle(st.data, st.data_available, st.header.data_length, INT64_MAX,
           [&](int64_t row, int64_t column, const uint8_t*, int64_t, int64_t run) {
             if (!box.any) box = {true, column, row, column, row};
             box.left = std::min(box.left, column);
             box.right = std::max(box.right, column + run - 1);
             box.bottom = row;
           });
  return box;
}
