// Small builders for test fixtures: sheets, PCX files and table rows.
#pragma once

#include <zlib.h>

#include <string>
#include <vector>

#include "block_table.h"
#include "drawing.h"
#include "image_file.h"
#include "pcx_io.h"
#include "run.h"

inline bitmap_ptr filled_sheet(int w, int h, int colour = 0) {
  bitmap_ptr b = make_sheet(w, h);
  clear_image(b.get(), colour);
  return b;
}

// A palette with a distinct colour per index.
inline void test_palette(palette6 pal) {
  for (int i = 0; i < palette_size; ++i) {
    pal[i].r = uint8_t(i % 64);
    pal[i].g = uint8_t((i / 4) % 64);
    pal[i].b = uint8_t(63 - i % 64);
  }
}

inline std::string pcx_bytes(const image8* b) {
  palette6 pal;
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

// A bare header: the window, bits and planes, bytes per line, and no data.
inline std::string pcx_header(int xmin, int ymin, int xmax, int ymax, int bytes_per_line,
                              int bits = 8, int planes = 1) {
  std::string h(128, '\0');
  const std::pair<size_t, int> bytes[] = {{0, 10}, {1, 5}, {2, 1}, {3, bits}, {65, planes}};
  for (const auto& [offset, value] : bytes) h[offset] = char(value);
  h = with_u16(with_u16(with_u16(with_u16(h, 4, xmin), 6, ymin), 8, xmax), 10, ymax);
  return with_u16(h, 66, bytes_per_line);
}

// 128 bytes whose header claims 65535 x 32767 pixels of 8 bits.
inline std::string giant_pcx_header() {
  bitmap_ptr b = make_sheet(2, 2);
  const std::string h = pcx_bytes(b.get()).substr(0, 128);
  return with_u16(with_u16(with_u16(h, 8, 65534), 10, 32766), 66, 65535);
}

inline void write_pcx(const std::string& path, const image8* b) {
  write_file(path, pcx_bytes(b));
}

inline std::string png_bytes(const image8* b, const png_colours& colours) {
  std::string out;
  write_png(b, colours, [&](const uint8_t* p, size_t n) {
    out.append(reinterpret_cast<const char*>(p), n);
    return true;
  });
  return out;
}

// n distinct colours, colour 0 transparent unless told otherwise.
inline png_colours some_png_colours(size_t n, std::vector<uint8_t> alpha = {0}) {
  png_colours c;
  for (size_t i = 0; i < n; ++i)
    c.entries.push_back({uint8_t(i), uint8_t(255 - i), uint8_t(i * 7)});
  c.alpha = std::move(alpha);
  return c;
}

inline void put_u32_be(std::string& file, size_t offset, uint32_t v) {
  for (int i = 0; i < 4; ++i) file[offset + size_t(i)] = char(v >> (24 - 8 * i));
}

inline uint32_t u32_be_at(const std::string& file, size_t offset) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v = v << 8 | uint8_t(file[offset + size_t(i)]);
  return v;
}

// One PNG chunk, its CRC right.
inline std::string png_chunk(const std::string& type, const std::string& data) {
  std::string chunk(4, '\0');
  put_u32_be(chunk, 0, uint32_t(data.size()));
  chunk += type + data + std::string(4, '\0');
  const auto* crc_from = reinterpret_cast<const Bytef*>(chunk.data() + 4);
  put_u32_be(chunk, chunk.size() - 4, uint32_t(crc32_z(0, crc_from, 4 + data.size())));
  return chunk;
}

// A PNG with `chunks` put in before its first chunk of type `before`.
inline std::string png_with_chunks(const std::string& file, const std::string& before,
                                   const std::string& chunks) {
  for (size_t pos = 8; pos + 12 <= file.size(); pos += 12 + u32_be_at(file, pos))
    if (file.compare(pos + 4, 4, before) == 0)
      return file.substr(0, pos) + chunks + file.substr(pos);
  return file;
}

// The data of a PNG's first chunk of type `type`; empty when there is none.
inline std::string png_chunk_data(const std::string& file, const std::string& type) {
  for (size_t pos = 8; pos + 12 <= file.size(); pos += 12 + u32_be_at(file, pos))
    if (file.compare(pos + 4, 4, type) == 0) return file.substr(pos + 8, u32_be_at(file, pos));
  return "";
}

// A text chunk, keyword and text.
inline std::string png_text(const std::string& keyword, const std::string& text) {
  return png_chunk("tEXt", keyword + std::string(1, '\0') + text);
}

// A PNG whose header chunk `change` alters, its CRC made right again; the
// header's data starts at byte 16.
inline std::string png_with_header(std::string file, void (*change)(std::string&)) {
  change(file);
  const auto* type = reinterpret_cast<const Bytef*>(file.data() + 12);
  put_u32_be(file, 29, uint32_t(crc32(0, type, 4 + 13)));
  return file;
}

// PNG files that must be refused, each with what is said of it.
struct hostile_png {
  const char* name;
  std::string file;
  image_fault fault;
  std::string reason;
};

// Whole PNGs whose pixels decode, with a critical chunk damaged or out of
// place after the image data.
inline std::vector<hostile_png> damaged_after_the_image() {
  bitmap_ptr b = filled_sheet(160, 80, 3);
  const std::string good = png_bytes(b.get(), some_png_colours(256));
  const std::string header = good.substr(8, 25), end = good.substr(good.size() - 12);
  const std::string image = good.substr(0, good.size() - 12);
  const image_fault bad = image_fault::not_readable;
  return {
      {"a second header", image + header + end, bad, "invalid chunk position"},
      {"a second palette", image + png_chunk("PLTE", std::string(3, '\0')) + end, bad,
       "invalid chunk position"},
      {"an unknown critical chunk", image + png_chunk("ZZZZ", "") + end, bad,
       "unknown critical chunk"},
      {"image data after text", image + png_text("Comment", "x") + png_chunk("IDAT", "x") + end,
       bad, "its image data is split by its tEXt chunk"},
      {"an end chunk of 4 bytes", image + png_chunk("IEND", "abcd"), bad,
       "invalid chunk length"},
  };
}

inline std::vector<hostile_png> hostile_pngs() {
  bitmap_ptr b = filled_sheet(160, 80, 3);
  const std::string good = png_bytes(b.get(), some_png_colours(256));
  const std::string iend = good.substr(good.size() - 12);
  std::string bad_crc = good;
  bad_crc[bad_crc.size() - 13] ^= 1;  // the last byte of the IDAT CRC
  const std::string huge = png_with_header(good, [](std::string& f) {
    put_u32_be(f, 16, 65535);
    put_u32_be(f, 20, 32767);
  });
  std::vector<hostile_png> cases = {
      {"cut short", good.substr(0, good.size() - 20), image_fault::not_readable,
       "cut short in its last chunk"},
      {"bad CRC", bad_crc, image_fault::not_readable, "a bad CRC in its IDAT chunk"},
      {"not indexed", png_with_header(good, [](std::string& f) { f[25] = 2; }),
       image_fault::not_256_colours, "an RGB PNG of 8 bits a channel, not indexed"},
      {"2 gigapixels in 45 bytes", huge.substr(0, 33) + iend, image_fault::not_readable,
       "65535 x 32767 pixels need at least 2080800 bytes of image data, the file holds 0"},
  };
  for (hostile_png& c : damaged_after_the_image()) cases.push_back(std::move(c));
  return cases;
}

inline std::vector<int> bitmap_pixels(const image8* b) {
  std::vector<int> v;
  v.reserve(size_t(b->w) * size_t(b->h));
  for (int y = 0; y < b->h; ++y)
    for (int x = 0; x < b->w; ++x) v.push_back(pixel_at(b, x, y));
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
