#include "pcx_io.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstring>

namespace {

bool side_fits_pcx(long long n) { return n >= 1 && n <= max_pcx_side; }

}  // namespace

bitmap_ptr make_sheet(long long width, long long height) {
  // Sheets keep the graphics library's limit of a bitmap measured in an
  // int, so that the programs refuse what they always refused.
  if (!side_fits_pcx(width) || !side_fits_pcx(height) || width * height > INT_MAX)
    return nullptr;
  return new_image(int(width), int(height), true);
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
  // A bitmap is measured in an int, as make_sheet says.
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
size_t decode_rows(const uint8_t* d, size_t size, int bytes_per_line, image8* b) {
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
void read_palettes(const uint8_t* d, size_t size, size_t rows_end, palette6 pal) {
  for (size_t i = 0; i < 16; ++i) {
    pal[i].r = uint8_t(d[header_palette_at + 3 * i] / 4);
    pal[i].g = uint8_t(d[header_palette_at + 3 * i + 1] / 4);
    pal[i].b = uint8_t(d[header_palette_at + 3 * i + 2] / 4);
  }
  const void* mark = std::memchr(d + rows_end, palette_mark, size - rows_end);
  if (!mark) return;
  size_t pos = size_t(static_cast<const uint8_t*>(mark) - d) + 1;
  for (int i = 0; i < palette_size; ++i, pos += 3) {
    pal[i].r = palette_byte(d, size, pos);
    pal[i].g = palette_byte(d, size, pos + 1);
    pal[i].b = palette_byte(d, size, pos + 2);
  }
}

}  // namespace

loaded_image decode_pcx(const uint8_t* data, size_t size, palette6 pal) {
  std::memset(pal, 0, sizeof(palette6));
  std::string reason;
  const image_fault fault = check_pcx(data, size, reason);
  if (fault != image_fault::none) return image_failure(fault, reason);
  const int w = le16(data + 8) - le16(data + 4) + 1, h = le16(data + 10) - le16(data + 6) + 1;
  loaded_image image;
  // Not cleared: the rows write every pixel.
  image.bitmap = new_image(w, h);
  if (!image.bitmap) return image_failure(image_fault::not_readable, "not enough memory");
  const size_t rows_end = decode_rows(data, size, le16(data + 66), image.bitmap.get());
  read_palettes(data, size, rows_end, pal);
  return image;
}

namespace {

// The header as the library's save_pcx writes it: version 5, run-length
// coded, 8 bits in one plane, the window from 0, 0, a resolution of
// 320 x 200, the first 16 colours, bytes per line the width (odd ones too),
// palette type 1, the screen size the image's, and 54 bytes of filler.
// Colours go from the 0 to 63 scale to 0 to 255 as the library scales
// them; entries are 0 to 63.
uint8_t eight_bits(uint8_t c) { return uint8_t((c & 63) << 2 | (c & 63) >> 4); }

void put_le16(uint8_t* p, int v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}

void make_header(const image8* b, const palette6 pal, uint8_t* h) {
  std::memset(h, 0, pcx_header_size);
  h[0] = 10;
  h[1] = 5;
  h[2] = 1;
  h[3] = 8;
  put_le16(h + 8, b->w - 1);
  put_le16(h + 10, b->h - 1);
  put_le16(h + 12, 320);
  put_le16(h + 14, 200);
  for (size_t i = 0; i < 16; ++i) {
    h[header_palette_at + 3 * i] = eight_bits(pal[i].r);
    h[header_palette_at + 3 * i + 1] = eight_bits(pal[i].g);
    h[header_palette_at + 3 * i + 2] = eight_bits(pal[i].b);
  }
  h[65] = 1;
  put_le16(h + 66, b->w);
  put_le16(h + 68, 1);
  put_le16(h + 70, b->w);
  put_le16(h + 72, b->h);
}

// Bytes gathered into pieces for a sink; nothing more is offered once it
// fails.
class piece_writer {
 public:
  explicit piece_writer(const byte_sink& sink) : sink_(sink) {}
  // Room for n more bytes at at(); false once the sink has failed.
  bool reserve(size_t n) {
    if (used_ + n > piece_size) flush();
    return !failed_;
  }
  uint8_t* at() { return piece_.get() + used_; }
  void advance(size_t n) { used_ += n; }
  bool flush() {
    if (used_ > 0 && !failed_) failed_ = !sink_(piece_.get(), used_);
    used_ = 0;
    return !failed_;
  }

 private:
  static constexpr size_t piece_size = size_t(1) << 16;
  const byte_sink& sink_;
  std::unique_ptr<uint8_t[]> piece_{new uint8_t[piece_size]};  // left unset
  size_t used_ = 0;
  bool failed_ = false;
};

// A row as runs of at most 63 equal bytes, each as the library codes it: a
// count byte when the run is longer than one or its byte looks like a count.
bool write_row(const uint8_t* p, const uint8_t* end, piece_writer& out) {
  constexpr ptrdiff_t longest_run = 63;
  while (p < end) {
    if (!out.reserve(2)) return false;
    const uint8_t c = *p;
    const uint8_t* limit = end - p > longest_run ? p + longest_run : end;
    const uint8_t* q = p + 1;
    while (q < limit && *q == c) ++q;
    const size_t n = size_t(q - p);
    uint8_t* o = out.at();
    size_t k = 0;
    if (n > 1 || (c & run_marks) == run_marks) o[k++] = uint8_t(run_marks | n);
    o[k++] = c;
    out.advance(k);
    p = q;
  }
  return true;
}

}  // namespace

bool write_pcx(const image8* bitmap, const palette6 pal, const byte_sink& sink) {
  // The header holds each side in 16 bits, as xmax = w - 1 and w bytes a row.
  if (!side_fits_pcx(bitmap->w) || !side_fits_pcx(bitmap->h)) return false;
  piece_writer out(sink);
  out.reserve(pcx_header_size);
  make_header(bitmap, pal, out.at());
  out.advance(pcx_header_size);
  for (int y = 0; y < bitmap->h; ++y)
    if (!write_row(bitmap->line[y], bitmap->line[y] + bitmap->w, out)) return false;
  constexpr size_t tail = 1 + 3 * palette_size;
  if (!out.reserve(tail)) return false;
  uint8_t* t = out.at();
  t[0] = palette_mark;
  for (size_t i = 0; i < palette_size; ++i) {
    t[1 + 3 * i] = eight_bits(pal[i].r);
    t[2 + 3 * i] = eight_bits(pal[i].g);
    t[3 + 3 * i] = eight_bits(pal[i].b);
  }
  out.advance(tail);
  return out.flush();
}

byte_buffer encode_pcx(const image8* bitmap, const palette6 pal) {
  byte_buffer out;
  out.reserve(size_t(bitmap->w) * size_t(bitmap->h) / 4 + 1024);
  const bool written = write_pcx(bitmap, pal, [&](const uint8_t* p, size_t n) {
    out.insert(out.end(), p, p + n);
    return true;
  });
  return written ? out : byte_buffer{};
}
