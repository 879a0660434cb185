// Small builders for test fixtures: sheets, PCX files and table rows.
#pragma once

#include <allegro.h>

#include <string>
#include <vector>

#include "block_table.h"
#include "image_file.h"
#include "pcx_io.h"
#include "run.h"

inline bitmap_ptr filled_sheet(int w, int h, int colour = 0) {
  bitmap_ptr b = make_sheet(w, h);
  clear_to_color(b.get(), colour);
  return b;
}

// A palette with a distinct colour per index.
inline void test_palette(PALETTE pal) {
  for (int i = 0; i < PAL_SIZE; ++i) {
    pal[i].r = uint8_t(i % 64);
    pal[i].g = uint8_t((i / 4) % 64);
    pal[i].b = uint8_t(63 - i % 64);
  }
}

inline std::string pcx_bytes(BITMAP* b) {
  PALETTE pal;
  test_palette(pal);
  const byte_buffer bytes = encode_pcx(b, pal);
  return std::string(bytes.begin(), bytes.end());
}

// A file with one of its 16-bit header fields changed.
inline std::string with_u16(std::string file, size_t offset, int value) {
  file[offset] = char(value & 0xFF);
  file[offset + 1] = char(value >> 8);
  return file;
}

// 128 bytes whose header claims 65535 x 32767 pixels of 8 bits.
inline std::string giant_pcx_header() {
  bitmap_ptr b = make_sheet(2, 2);
  const std::string h = pcx_bytes(b.get()).substr(0, 128);
  return with_u16(with_u16(with_u16(h, 8, 65534), 10, 32766), 66, 65535);
}

inline void write_pcx(const std::string& path, BITMAP* b) {
  write_file(path, pcx_bytes(b));
}

inline std::vector<int> bitmap_pixels(BITMAP* b) {
  std::vector<int> v;
  v.reserve(size_t(b->w) * size_t(b->h));
  for (int y = 0; y < b->h; ++y)
    for (int x = 0; x < b->w; ++x) v.push_back(getpixel(b, x, y));
  return v;
}

inline block_row table_row(int32_t block, const char* code, int32_t x = 0,
                           int32_t y = 0) {
  block_row r;
  r.block = block;
  r.pcx_file = code;
  r.pcx_x = x;
  r.pcx_y = y;
  const std::string c = code;
  if (c == "fa" || c == "fs") r.direction = 3;
  if (c == "fa") r.animated = 1;
  if (c == "wd") r.orientation = 16;
  return r;
}

inline std::string table_text_of(const std::vector<block_row>& rows) {
  std::string text = table_heading_line;
  for (const block_row& r : rows) text += format_block_line(r);
  return text;
}
