#include "subtile.h"

#include <allegro.h>

#include <algorithm>
#include <cstring>

namespace {

bool box_inside(const BITMAP* s, int64_t x, int64_t y, int w, int h) {
  return x >= 0 && y >= 0 && x + w <= s->w && y + h <= s->h;
}

bool row_inside(const BITMAP* s, int64_t y) { return y >= 0 && y < s->h; }

// The part [from, to) of a row's columns that lies inside the sheet.
struct column_range {
  int64_t from, to;
  bool empty() const { return from >= to; }
};
column_range clip_columns(const BITMAP* s, int64_t from, int64_t to) {
  return {std::max<int64_t>(from, 0), std::min<int64_t>(to, s->w)};
}

bool all_zero(const uint8_t* p, int64_t n) {
  for (int64_t i = 0; i < n; ++i)
    if (p[i] != 0) return false;
  return true;
}

bool any_zero(const uint8_t* p, int64_t n) {
  return std::memchr(p, 0, size_t(n)) != nullptr;
}

using cell_box = uint8_t[cell_size][cell_size];

// The diamond's points at their places in the box; points outside the sheet
// come out as 255 (getpixel's -1 kept to 8 bits), the corners as 0.
void gather_diamond(const BITMAP* s, int64_t x, int64_t y, cell_box box) {
  for (int r = 0; r < diamond_height; ++r) {
    uint8_t* row = box[r];
    std::memset(row, 0, cell_size);
    const diamond_row d = diamond_rows[r];
    std::memset(row + d.x_offset, 255, size_t(d.width));
    if (!row_inside(s, y + r)) continue;
    const int64_t left = x + d.x_offset;
    const column_range in = clip_columns(s, left, left + d.width);
    if (in.empty()) continue;
    std::memcpy(row + (in.from - x), s->line[y + r] + in.from,
                size_t(in.to - in.from));
  }
}

// The cell as a clipped blit copies it: points outside the sheet are 0.
void gather_cell(const BITMAP* s, int64_t x, int64_t y, cell_box box) {
  const column_range in = clip_columns(s, x, x + cell_size);
  for (int r = 0; r < cell_size; ++r) {
    uint8_t* row = box[r];
    std::memset(row, 0, cell_size);
    if (!row_inside(s, y + r) || in.empty()) continue;
    std::memcpy(row + (in.from - x), s->line[y + r] + in.from,
                size_t(in.to - in.from));
  }
}

void encode_rle_row(byte_buffer& out, const uint8_t* row) {
  int n = 0;
  for (;;) {
    const int gap_start = n;
    while (n < cell_size && row[n] == 0) ++n;
    if (n == cell_size) break;
    const int run_start = n;
    while (n < cell_size && row[n] != 0) ++n;
    out.push_back(uint8_t(run_start - gap_start));
    out.push_back(uint8_t(n - run_start));
    out.insert(out.end(), row + run_start, row + n);
    if (n == cell_size) break;
  }
  out.push_back(0);
  out.push_back(0);
}

// Walks run-length data as the decoder reads it. Bytes from `available` to
// `length` are taken as 0; no byte at or past `length` is read. on_run gets
// the row and column of each run, the run's bytes that are in the data, and
// the run's length within the data (the rest of which is zeros).
// Stops once row reaches row_limit, since rows only grow.
template <class run_fn>
void walk_rle(const uint8_t* data, int64_t available, int64_t length,
              int64_t row_limit, run_fn on_run) {
  available = std::max<int64_t>(0, std::min(available, length));
  int64_t row = 0, column = 0, i = 0;
  while (length - i >= 2) {
    if (i >= available) return;  // only terminators remain
    const uint8_t gap = data[i];
    const uint8_t count = i + 1 < available ? data[i + 1] : 0;
    i += 2;
    if (gap == 0 && count == 0) {
      if (++row >= row_limit) return;
      column = 0;
      continue;
    }
    column += gap;
    const int64_t run = std::min<int64_t>(count, length - i);
    const int64_t present = std::max<int64_t>(0, std::min(run, available - i));
    if (run > 0) on_run(row, column, data + i, present, run);
    column += count;
    i += count;
  }
}

void put_row_bytes(BITMAP* t, int64_t x, int64_t y, const uint8_t* bytes,
                   int64_t n) {
  if (!row_inside(t, y)) return;
  const column_range in = clip_columns(t, x, x + n);
  if (in.empty()) return;
  std::memcpy(t->line[y] + in.from, bytes + (in.from - x),
              size_t(in.to - in.from));
}

void put_row_zeros(BITMAP* t, int64_t x, int64_t y, int64_t n) {
  if (!row_inside(t, y)) return;
  const column_range in = clip_columns(t, x, x + n);
  if (in.empty()) return;
  std::memset(t->line[y] + in.from, 0, size_t(in.to - in.from));
}

void decode_rle_padded(BITMAP* t, int64_t x, int64_t y, const uint8_t* data,
                       int64_t available, int64_t length) {
  walk_rle(data, available, length, int64_t(t->h) - y,
           [&](int64_t row, int64_t column, const uint8_t* bytes,
               int64_t present, int64_t run) {
             put_row_bytes(t, x + column, y + row, bytes, present);
             put_row_zeros(t, x + column + present, y + row, run - present);
           });
}

void decode_raw_padded(BITMAP* t, int64_t x, int64_t y, const uint8_t* data,
                       int64_t available, int64_t length) {
  if (length != diamond_pixels) return;
  uint8_t padded[diamond_pixels] = {};
  const int64_t present = std::clamp<int64_t>(available, 0, length);
  if (present > 0) std::memcpy(padded, data, size_t(present));
  const uint8_t* p = padded;
  for (const diamond_row& d : diamond_rows) {
    put_row_bytes(t, x + d.x_offset, y, p, d.width);
    p += d.width;
    ++y;
  }
}

}  // namespace

int diamond_is_opaque(const BITMAP* s, int64_t x, int64_t y) {
  for (int r = 0; r < diamond_height; ++r) {
    if (!row_inside(s, y + r)) continue;  // outside reads -1: not 0
    const int64_t left = x + diamond_rows[r].x_offset;
    const column_range in = clip_columns(s, left, left + diamond_rows[r].width);
    if (!in.empty() && any_zero(s->line[y + r] + in.from, in.to - in.from))
      return 0;
  }
  return -1;
}

int diamond_is_empty(const BITMAP* s, int64_t x, int64_t y) {
  if (!box_inside(s, x, y, cell_size, diamond_height)) return 0;
  for (int r = 0; r < diamond_height; ++r) {
    const diamond_row d = diamond_rows[r];
    if (!all_zero(s->line[y + r] + x + d.x_offset, d.width)) return 0;
  }
  return -1;
}

int cell_is_empty(const BITMAP* s, int64_t x, int64_t y) {
  if (!box_inside(s, x, y, cell_size, cell_size)) return 0;
  for (int r = 0; r < cell_size; ++r)
    if (!all_zero(s->line[y + r] + x, cell_size)) return 0;
  return -1;
}

void write_raw_diamond(byte_buffer& out, const BITMAP* s, int64_t x,
                       int64_t y) {
  cell_box box;
  gather_diamond(s, x, y, box);
  for (int r = 0; r < diamond_height; ++r) {
    const uint8_t* row = box[r] + diamond_rows[r].x_offset;
    out.insert(out.end(), row, row + diamond_rows[r].width);
  }
}

void write_rle_cell(byte_buffer& out, const BITMAP* s, int64_t x, int64_t y,
                    int mode) {
  cell_box box;
  int rows;
  if (mode == rle_diamond_mode) {
    gather_diamond(s, x, y, box);
    rows = diamond_height;
  } else {
    gather_cell(s, x, y, box);
    rows = cell_size;
  }
  for (int r = 0; r < rows; ++r) encode_rle_row(out, box[r]);
}

void decode_raw_diamond(BITMAP* t, int64_t x, int64_t y, const uint8_t* data,
                        int64_t length) {
  decode_raw_padded(t, x, y, data, length, length);
}

void decode_rle(BITMAP* t, int64_t x, int64_t y, const uint8_t* data,
                int64_t length) {
  decode_rle_padded(t, x, y, data, length, length);
}

void draw_block(BITMAP* t, int64_t x, int64_t y,
                const std::vector<loaded_subtile>& subtiles) {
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
