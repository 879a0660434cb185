#include "pcx_io.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "file_system.h"

void start_library() {
  report_oversized_writes();
  install_allegro(SYSTEM_NONE, &errno, std::atexit);
  set_color_depth(8);
  set_color_conversion(COLORCONV_NONE);
}

namespace {

bool side_fits_pcx(long long n) { return n >= 1 && n <= max_pcx_side; }

}  // namespace

bitmap_ptr make_sheet(long long width, long long height) {
  // The library computes a bitmap's size in an int.
  if (!side_fits_pcx(width) || !side_fits_pcx(height) || width * height > INT_MAX)
    return nullptr;
  bitmap_ptr b(create_bitmap_ex(8, int(width), int(height)));
  if (b) clear_bitmap(b.get());
  return b;
}

namespace {

uint16_t le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

std::string pixels_text(int64_t w, int64_t h) {
  return std::to_string(w) + " x " + std::to_string(h) + " pixels";
}

image_fault refuse(image_fault fault, std::string text, std::string& reason) {
  reason = std::move(text);
  return fault;
}

// The fewest data bytes that can give h rows of bytes_per_line pixels: a
// coded byte pair gives at most 63 pixels, a plain byte 1, and a run stops
// at the end of its row. So a row takes at least ceil(2 x bpl / 63) bytes.
// The bound is never above what a file the library reads in full holds.
int64_t least_data_bytes(int64_t bytes_per_line, int64_t h) {
  return h * ((2 * bytes_per_line + 62) / 63);
}

image_fault check_window(const char* axis, int64_t min, int64_t max,
                         std::string& reason) {
  if (max >= min) return image_fault::none;
  return refuse(image_fault::not_readable,
                std::string("the window runs backwards (") + axis + "min " +
                    std::to_string(min) + ", " + axis + "max " + std::to_string(max) + ")",
                reason);
}

}  // namespace

image_fault check_pcx(const uint8_t* d, size_t size, std::string& reason) {
  reason.clear();
  if (size < size_t(pcx_header_size))
    return refuse(image_fault::not_readable,
                  "shorter than a pcx header (" + std::to_string(size) + " bytes)", reason);
  const int64_t xmin = le16(d + 4), ymin = le16(d + 6), xmax = le16(d + 8),
                ymax = le16(d + 10), bytes_per_line = le16(d + 66);
  const int bits = d[3], planes = d[65];
  if (check_window("x", xmin, xmax, reason) != image_fault::none ||
      check_window("y", ymin, ymax, reason) != image_fault::none)
    return image_fault::not_readable;
  const int64_t w = xmax - xmin + 1, h = ymax - ymin + 1;
  if (!side_fits_pcx(w) || !side_fits_pcx(h))
    return refuse(image_fault::not_readable,
                  pixels_text(w, h) + ", more than 65535 a side", reason);
  if (bytes_per_line < w)
    return refuse(image_fault::not_readable,
                  "rows of " + std::to_string(bytes_per_line) +
                      " bytes, fewer than its width of " + std::to_string(w) + " pixels",
                  reason);
  if (bits == 8 && (planes == 3 || planes == 4))
    return refuse(image_fault::not_256_colours,
                  "a " + std::to_string(8 * planes) +
                      "-bit PCX; save it as 8-bit indexed or as PNG",
                  reason);
  if (bits != 8 || planes != 1)
    return refuse(image_fault::not_256_colours,
                  std::to_string(bits) + " bits in " + std::to_string(planes) + " planes",
                  reason);
  // The library measures a bitmap in an int.
  if (w * h > INT_MAX)
    return refuse(image_fault::not_readable,
                  pixels_text(w, h) + ", more than one bitmap can hold", reason);
  const int64_t need = least_data_bytes(bytes_per_line, h);
  const int64_t have = int64_t(size) - pcx_header_size;
  if (have < need)
    return refuse(image_fault::not_readable,
                  pixels_text(w, h) + " need at least " + std::to_string(need) +
                      " bytes of pixel data, the file holds " + std::to_string(have),
                  reason);
  return image_fault::none;
}

namespace {

loaded_image image_failure(image_fault fault, std::string reason) {
  loaded_image image;
  image.fault = fault;
  image.reason = std::move(reason);
  return image;
}

// The library reads a PCX file as a stream whose bytes past the end are EOF
// (-1): as a pixel byte that is 0xFF, a run of 63 pixels of colour 255, and
// as a palette byte 0. These give the same on every file check_pcx passes,
// short ones too.
constexpr uint8_t past_the_end = 0xFF;
constexpr uint8_t run_marks = 0xC0;  // 11nnnnnn: the next byte n times
constexpr uint8_t palette_mark = 0x0C;
constexpr size_t header_palette_at = 16;  // 16 colours of red, green, blue

// Every pixel of every row is written; returns where the rows end. A run
// stops at its row's end, and pixels past the width are padding: x stays
// below bytes_per_line + 63, at most 65598.
size_t decode_rows(const uint8_t* d, size_t size, int bytes_per_line, BITMAP* b) {
  size_t pos = pcx_header_size;
  const auto next = [&]() { return pos < size ? d[pos++] : past_the_end; };
  for (int y = 0; y < b->h; ++y) {
    uint8_t* row = b->line[y];
    for (int x = 0; x < bytes_per_line;) {
      const uint8_t value = next();
      if ((value & run_marks) != run_marks) {
        if (x < b->w) row[x] = value;
        ++x;
        continue;
      }
      const int count = value & ~run_marks;
      const uint8_t repeated = next();
      const int shown = x < b->w ? std::min(count, b->w - x) : 0;
      // A lone pixel of a colour from 192 up is a run of one: no call for it.
      if (shown == 1)
        row[x] = repeated;
      else if (shown > 1)
        std::memset(row + x, repeated, size_t(shown));
      x += count;
    }
  }
  return pos;
}

uint8_t palette_byte(const uint8_t* d, size_t size, size_t pos) {
  return pos < size ? uint8_t(d[pos] / 4) : 0;
}

// The header's 16 colours, then the 256 that follow the first 0x0C after
// the rows, on the library's 6-bit scale.
void read_palettes(const uint8_t* d, size_t size, size_t rows_end, PALETTE pal) {
  for (size_t i = 0; i < 16; ++i) {
    pal[i].r = uint8_t(d[header_palette_at + 3 * i] / 4);
    pal[i].g = uint8_t(d[header_palette_at + 3 * i + 1] / 4);
    pal[i].b = uint8_t(d[header_palette_at + 3 * i + 2] / 4);
  }
  const void* mark = std::memchr(d + rows_end, palette_mark, size - rows_end);
  if (!mark) return;
  size_t pos = size_t(static_cast<const uint8_t*>(mark) - d) + 1;
  for (int i = 0; i < PAL_SIZE; ++i, pos += 3) {
    pal[i].r = palette_byte(d, size, pos);
    pal[i].g = palette_byte(d, size, pos + 1);
    pal[i].b = palette_byte(d, size, pos + 2);
  }
}

}  // namespace

loaded_image decode_pcx(const uint8_t* data, size_t size, PALETTE pal) {
  std::memset(pal, 0, sizeof(PALETTE));
  std::string reason;
  const image_fault fault = check_pcx(data, size, reason);
  if (fault != image_fault::none) return image_failure(fault, reason);
  const int w = le16(data + 8) - le16(data + 4) + 1, h = le16(data + 10) - le16(data + 6) + 1;
  loaded_image image;
  // Not cleared: the rows write every pixel.
  image.bitmap.reset(create_bitmap_ex(8, w, h));
  if (!image.bitmap) return image_failure(image_fault::not_readable, "not enough memory");
  const size_t rows_end = decode_rows(data, size, le16(data + 66), image.bitmap.get());
  read_palettes(data, size, rows_end, pal);
  return image;
}

namespace {

// A write-only packfile that gathers bytes into pieces for a sink. The
// library writes a PCX file one byte at a time, so putc must stay cheap.
struct piece_writer {
  const byte_sink* sink;
  bool failed = false;
  size_t used = 0;
  uint8_t piece[1 << 16];

  void flush() {
    if (used > 0 && !failed) failed = !(*sink)(piece, used);
    used = 0;
  }
};

int piece_close(void*) { return 0; }
int piece_getc(void*) { return EOF; }
int piece_ungetc(int, void*) { return EOF; }
long piece_read(void*, long, void*) { return 0; }
int piece_putc(int c, void* user) {
  auto* w = static_cast<piece_writer*>(user);
  if (w->used == sizeof w->piece) w->flush();
  w->piece[w->used++] = uint8_t(c);
  return c;
}
long piece_write(const void* p, long n, void* user) {
  auto* bytes = static_cast<const uint8_t*>(p);
  for (long i = 0; i < n; ++i) piece_putc(bytes[i], user);
  return n;
}
int piece_seek(void*, int) { return -1; }
int piece_eof(void*) { return 0; }
int piece_error(void* user) { return static_cast<piece_writer*>(user)->failed; }

const PACKFILE_VTABLE piece_vtable = {
    piece_close, piece_getc,  piece_ungetc, piece_read,  piece_putc,
    piece_write, piece_seek, piece_eof,    piece_error,
};

}  // namespace

bool write_pcx(BITMAP* bitmap, const PALETTE pal, const byte_sink& sink) {
  // The header holds each side in 16 bits, as xmax = w - 1 and w bytes a row.
  if (!side_fits_pcx(bitmap->w) || !side_fits_pcx(bitmap->h)) return false;
  std::unique_ptr<piece_writer> writer(new piece_writer);  // piece left unset
  writer->sink = &sink;
  PACKFILE* f = pack_fopen_vtable(&piece_vtable, writer.get());
  if (!f) return false;
  save_pcx_pf(f, bitmap, pal);
  pack_fclose(f);
  writer->flush();
  return !writer->failed;
}

byte_buffer encode_pcx(BITMAP* bitmap, const PALETTE pal) {
  byte_buffer out;
  out.reserve(size_t(bitmap->w) * size_t(bitmap->h) / 4 + 1024);
  const bool written = write_pcx(bitmap, pal, [&](const uint8_t* p, size_t n) {
    out.insert(out.end(), p, p + n);
    return true;
  });
  return written ? out : byte_buffer{};
}
