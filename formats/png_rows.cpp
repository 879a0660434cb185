#include "png_rows.h"

#include <zlib.h>

#include <cstring>

#include "zlib_writer.h"

namespace {

constexpr uint8_t png_signature[8] = {137, 80, 78, 71, 13, 10, 26, 10};
constexpr uint8_t colour_type_indexed = 3, colour_type_rgba = 6;
constexpr uint32_t max_png_side = 0x7fffffff;
// The image data goes out in IDAT chunks of about this size.
constexpr size_t idat_size = size_t(1) << 18;

// Row filters: 0 leaves a row as it is, 2 stores each byte less the one
// above it.
constexpr uint8_t filter_none = 0, filter_up = 2;

// Pictures whose copies of themselves only a search for older strings
// finds, and RGBA ones, which tileview writes where a page has more than
// 256 colours and which repeat their pixels anywhere in the 32 KiB before
// (runs alone made the view of bench/run.sh's large workload with -flags
// 2.2 times as large), go through zlib at its fastest level, without row
// filters: on the same view (then seven pages), level 1 gave 37.3 MB in
// 2.2 s of CPU, level 3 33.4 MB in 2.6 s, level 6 28.8 MB in 5.9 s, and
// filters made the pages larger (54.3 MB at level 1) and took three times
// as long.
constexpr int search_level = 1;

void put_be32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v >> 24);
  p[1] = uint8_t(v >> 16);
  p[2] = uint8_t(v >> 8);
  p[3] = uint8_t(v);
}

uint32_t chunk_crc(const char* type, const uint8_t* data, size_t n) {
  const uint32_t crc = uint32_t(crc32_z(0, reinterpret_cast<const uint8_t*>(type), 4));
  return n == 0 ? crc : uint32_t(crc32_z(crc, data, n));
}

void add_chunk(byte_buffer& out, const char* type, const uint8_t* data, size_t n) {
  uint8_t word[4];
  put_be32(word, uint32_t(n));
  out.insert(out.end(), word, word + 4);
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data, data + n);
  put_be32(word, chunk_crc(type, data, n));
  out.insert(out.end(), word, word + 4);
}

// The data is handed on where it lies; only the length, type and CRC are
// made here.
bool write_chunk(const byte_sink& sink, const char* type, const uint8_t* data, size_t n) {
  uint8_t head[8], crc[4];
  put_be32(head, uint32_t(n));
  std::memcpy(head + 4, type, 4);
  put_be32(crc, chunk_crc(type, data, n));
  return sink(head, sizeof head) && (n == 0 || sink(data, n)) && sink(crc, sizeof crc);
}

// Whether a row is better sent less the row above: when that brings its
// bytes, read as signed, less than half as far from 0. The bound keeps
// rows as they are where the two are near, as in a picture whose palette
// order says nothing of its colours: there the differences of neighbours
// take more kinds of byte than the indices themselves, and deflate codes
// each kind apart. Where a palette runs in ramps of shades, a texture's
// differences are small whatever its ramp. Rows are summed 32 bytes at a
// time, a loop that compilers make vector code.
constexpr size_t lane = 32;

uint8_t magnitude(uint8_t b) {
  const uint8_t negated = uint8_t(-b);
  return b < negated ? b : negated;
}

bool up_pays(const uint8_t* row, const uint8_t* above, size_t n) {
  uint64_t as_is = 0, less = 0;
  size_t i = 0;
  for (; i + lane <= n; i += lane) {
    uint16_t a = 0, b = 0;  // at most 32 x 128
    for (size_t k = 0; k < lane; ++k) {
      a = uint16_t(a + magnitude(row[i + k]));
      b = uint16_t(b + magnitude(uint8_t(row[i + k] - above[i + k])));
    }
    as_is += a;
    less += b;
  }
  for (; i < n; ++i) {
    as_is += magnitude(row[i]);
    less += magnitude(uint8_t(row[i] - above[i]));
  }
  return 2 * less < as_is;
}

void less_above(const uint8_t* row, const uint8_t* above, uint8_t* out, size_t n) {
  size_t i = 0;
  for (; i + lane <= n; i += lane) {
    uint8_t d[lane];
    for (size_t k = 0; k < lane; ++k) d[k] = uint8_t(row[i + k] - above[i + k]);
    std::memcpy(out + i, d, lane);
  }
  for (; i < n; ++i) out[i] = uint8_t(row[i] - above[i]);
}

struct z_stream_deleter {
  void operator()(z_stream* z) const {
    deflateEnd(z);
    delete z;
  }
};

}  // namespace

struct png_row_writer::context {
  const byte_sink* sink = nullptr;
  size_t row_bytes = 0;
  uint32_t height = 0, rows = 0;
  bool failed = false;
  // png_deflater::runs: our own deflater, rows filtered where it pays.
  std::unique_ptr<zlib_writer> runs;
  byte_buffer above;     // the last row as given
  byte_buffer filtered;  // a row less the one above
  // png_deflater::search: zlib's.
  std::unique_ptr<z_stream, z_stream_deleter> z;
  byte_buffer z_out;
  size_t z_used = 0;

  // The zlib stream so far, handed on as IDAT chunks of idat_size bytes or
  // more, or all of it at the end.
  bool send(bool all) {
    const uint8_t* data = runs ? runs->bytes() : z_out.data();
    const size_t n = runs ? runs->size() : z_used;
    if (!all && n < idat_size) return true;
    if (!write_chunk(*sink, "IDAT", data, n)) return false;
    if (runs) runs->take();
    z_used = 0;
    return true;
  }

  // Through zlib, taking the output in pieces of z_out; zlib counts its
  // input in 32 bits.
  bool deflate_searched(const uint8_t* p, size_t n, int flush) {
    constexpr size_t piece = size_t(1) << 30;
    for (; n > piece; p += piece, n -= piece)
      if (!deflate_searched(p, piece, Z_NO_FLUSH)) return false;
    z->next_in = const_cast<uint8_t*>(p);
    z->avail_in = uInt(n);
    for (;;) {
      if (z_used == z_out.size() && !send(true)) return false;
      z->next_out = z_out.data() + z_used;
      z->avail_out = uInt(z_out.size() - z_used);
      const int status = deflate(z.get(), flush);
      z_used = z_out.size() - z->avail_out;
      if (status == Z_STREAM_END) return true;
      if (status != Z_OK && status != Z_BUF_ERROR) return false;
      if (z->avail_in == 0 && z->avail_out > 0 && flush == Z_NO_FLUSH) return true;
    }
  }
};

png_row_writer::png_row_writer() : c_(std::make_unique<context>()) {}
png_row_writer::~png_row_writer() = default;

bool png_row_writer::start(uint32_t width, uint32_t height, const byte_sink& sink) {
  return begin(width, height, colour_type_rgba, nullptr, sink, png_deflater::search);
}

bool png_row_writer::start_indexed(uint32_t width, uint32_t height, const png_colours& colours,
                                   const byte_sink& sink, png_deflater deflater) {
  return begin(width, height, colour_type_indexed, &colours, sink, deflater);
}

bool png_row_writer::begin(uint32_t width, uint32_t height, uint8_t colour_type,
                           const png_colours* colours, const byte_sink& sink,
                           png_deflater deflater) {
  c_ = std::make_unique<context>();
  context& c = *c_;
  if (width == 0 || height == 0 || width > max_png_side || height > max_png_side) return false;
  if (colours && (colours->entries.empty() || colours->entries.size() > 256 ||
                  colours->alpha.size() > colours->entries.size()))
    return false;
  c.row_bytes = size_t(width) * (colours ? 1 : 4);
  c.height = height;
  if (deflater == png_deflater::runs) {
    c.runs = std::make_unique<zlib_writer>();
    c.above.resize(c.row_bytes);
    c.filtered.resize(c.row_bytes);
  } else {
    c.z.reset(new z_stream{});
    if (deflateInit(c.z.get(), search_level) != Z_OK) {
      // deflateEnd is for a stream that started.
      delete c.z.release();
      return false;
    }
    c.z_out.resize(idat_size);
  }

  byte_buffer head(png_signature, png_signature + sizeof png_signature);
  uint8_t ihdr[13];
  put_be32(ihdr, width);
  put_be32(ihdr + 4, height);
  // 8 bits a channel; deflate, the only compression, the only filter
  // method; not interlaced.
  const uint8_t rest[5] = {8, colour_type, 0, 0, 0};
  std::memcpy(ihdr + 8, rest, sizeof rest);
  add_chunk(head, "IHDR", ihdr, sizeof ihdr);
  if (colours) {
    byte_buffer plte;
    for (const auto& e : colours->entries) plte.insert(plte.end(), e.begin(), e.end());
    add_chunk(head, "PLTE", plte.data(), plte.size());
    if (!colours->alpha.empty())
      add_chunk(head, "tRNS", colours->alpha.data(), colours->alpha.size());
  }
  c.sink = &sink;
  c.failed = !sink(head.data(), head.size());
  return !c.failed;
}

bool png_row_writer::write_row(const uint8_t* row) {
  context& c = *c_;
  if (!c.sink || c.failed || c.rows == c.height) return false;
  const size_t n = c.row_bytes;
  if (c.runs) {
    const bool up = c.rows > 0 && up_pays(row, c.above.data(), n);
    const uint8_t filter = up ? filter_up : filter_none;
    c.runs->write(&filter, 1);
    if (up) less_above(row, c.above.data(), c.filtered.data(), n);
    c.runs->write(up ? c.filtered.data() : row, n);
    std::memcpy(c.above.data(), row, n);
    c.failed = !c.send(false);
  } else {
    const uint8_t filter = filter_none;
    c.failed = !c.deflate_searched(&filter, 1, Z_NO_FLUSH) || !c.deflate_searched(row, n, Z_NO_FLUSH);
  }
  ++c.rows;
  return !c.failed;
}

bool png_row_writer::finish() {
  context& c = *c_;
  if (!c.sink || c.failed || c.rows != c.height) return false;
  if (c.runs) c.runs->finish();
  else c.failed = !c.deflate_searched(nullptr, 0, Z_FINISH);
  c.failed = c.failed || !c.send(true) || !write_chunk(*c.sink, "IEND", nullptr, 0);
  c.sink = nullptr;  // the file is complete
  return !c.failed;
}
