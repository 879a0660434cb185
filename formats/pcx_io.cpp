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

// A read-only packfile over bytes in memory.
struct memory_reader {
  const uint8_t* data;
  size_t size;
  size_t pos = 0;
};

int reader_close(void*) { return 0; }
int reader_getc(void* user) {
  auto* r = static_cast<memory_reader*>(user);
  return r->pos < r->size ? r->data[r->pos++] : EOF;
}
int reader_ungetc(int c, void* user) {
  auto* r = static_cast<memory_reader*>(user);
  if (r->pos == 0) return EOF;
  --r->pos;
  return c;
}
long reader_read(void* p, long n, void* user) {
  auto* r = static_cast<memory_reader*>(user);
  const size_t got = n <= 0 ? 0 : std::min(size_t(n), r->size - r->pos);
  if (got > 0) std::memcpy(p, r->data + r->pos, got);
  r->pos += got;
  return long(got);
}
int reader_putc(int, void*) { return EOF; }
long reader_write(const void*, long, void*) { return 0; }
int reader_seek(void* user, int offset) {
  auto* r = static_cast<memory_reader*>(user);
  if (offset < 0 || size_t(offset) > r->size - r->pos) return -1;
  r->pos += size_t(offset);
  return 0;
}
int reader_eof(void* user) {
  auto* r = static_cast<memory_reader*>(user);
  return r->pos >= r->size;
}
int reader_error(void*) { return 0; }

const PACKFILE_VTABLE reader_vtable = {
    reader_close, reader_getc,  reader_ungetc, reader_read,  reader_putc,
    reader_write, reader_seek, reader_eof,    reader_error,
};

loaded_image image_failure(image_fault fault, std::string reason) {
  loaded_image image;
  image.fault = fault;
  image.reason = std::move(reason);
  return image;
}

}  // namespace

loaded_image decode_pcx(const uint8_t* data, size_t size, PALETTE pal) {
  std::memset(pal, 0, sizeof(PALETTE));
  std::string reason;
  const image_fault fault = check_pcx(data, size, reason);
  if (fault != image_fault::none) return image_failure(fault, reason);
  memory_reader reader{data, size};
  PACKFILE* f = pack_fopen_vtable(&reader_vtable, &reader);
  if (!f) return image_failure(image_fault::not_readable, "not enough memory");
  loaded_image image;
  image.bitmap.reset(load_pcx_pf(f, pal));
  pack_fclose(f);
  if (!image.bitmap) return image_failure(image_fault::not_readable, "not enough memory");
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
