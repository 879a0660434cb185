#include "png_rows.h"

#include <spng.h>

#include <algorithm>

namespace {

// Measured on the view of bench/run.sh's large workload (then seven pages,
// 138 million pixels), bytes and CPU seconds: level 1 37.3 MB in 2.2 s,
// level 3 33.4 MB in 2.6 s, level 6 28.8 MB in 5.9 s. libspng's row
// filters, which it chooses row by row for RGBA, make the textures' noise
// larger, not smaller (54.3 MB at level 1), and take three times as long:
// they stay off. The same view as indexed pages (five, 103 million pixels):
// level 1 22.4 MB, level 3 21.8 MB for 1.3 times the CPU time, level 6
// 21.7 MB for twice it.
constexpr int compression_level = 1;
constexpr int row_filters = SPNG_DISABLE_FILTERING;

}  // namespace

struct png_row_writer::context {
  struct ctx_deleter {
    void operator()(spng_ctx* c) const { spng_ctx_free(c); }
  };
  std::unique_ptr<spng_ctx, ctx_deleter> ctx;
  const byte_sink* sink = nullptr;
  bool sink_failed = false;
  int error = 0;
  uint32_t rows_left = 0;
  size_t row_bytes = 0;
};

namespace {

int write_to_sink(spng_ctx*, void* user, void* bytes, size_t n) {
  auto* c = static_cast<png_row_writer::context*>(user);
  if (!c->sink_failed) c->sink_failed = !(*c->sink)(static_cast<const uint8_t*>(bytes), n);
  return c->sink_failed ? SPNG_IO_ERROR : 0;
}

}  // namespace

png_row_writer::png_row_writer() : c_(std::make_unique<context>()) {}
png_row_writer::~png_row_writer() = default;

bool png_row_writer::start(uint32_t width, uint32_t height, const byte_sink& sink) {
  return begin(width, height, SPNG_COLOR_TYPE_TRUECOLOR_ALPHA, nullptr, sink);
}

bool png_row_writer::start_indexed(uint32_t width, uint32_t height, const png_colours& colours,
                                   const byte_sink& sink) {
  return begin(width, height, SPNG_COLOR_TYPE_INDEXED, &colours, sink);
}

bool png_row_writer::begin(uint32_t width, uint32_t height, uint8_t colour_type,
                           const png_colours* colours, const byte_sink& sink) {
  context& c = *c_;
  c = context{};
  if (width == 0 || height == 0) return false;
  if (colours && (colours->entries.empty() || colours->entries.size() > 256 ||
                  colours->alpha.size() > colours->entries.size()))
    return false;
  c.ctx.reset(spng_ctx_new(SPNG_CTX_ENCODER));
  if (!c.ctx) return false;
  c.sink = &sink;
  c.rows_left = height;
  c.row_bytes = size_t(width) * (colours ? 1 : 4);
  spng_ihdr ihdr{};
  ihdr.width = width;
  ihdr.height = height;
  ihdr.bit_depth = 8;
  ihdr.color_type = colour_type;
  spng_ctx* ctx = c.ctx.get();
  c.error = spng_set_png_stream(ctx, write_to_sink, &c);
  if (!c.error) c.error = spng_set_option(ctx, SPNG_IMG_COMPRESSION_LEVEL, compression_level);
  if (!c.error) c.error = spng_set_option(ctx, SPNG_FILTER_CHOICE, row_filters);
  if (!c.error) c.error = spng_set_ihdr(ctx, &ihdr);
  if (colours) {
    spng_plte plte{};
    plte.n_entries = uint32_t(colours->entries.size());
    for (size_t i = 0; i < colours->entries.size(); ++i)
      plte.entries[i] = {colours->entries[i][0], colours->entries[i][1], colours->entries[i][2], 255};
    if (!c.error) c.error = spng_set_plte(ctx, &plte);
    spng_trns trns{};
    trns.n_type3_entries = uint32_t(colours->alpha.size());
    std::copy(colours->alpha.begin(), colours->alpha.end(), trns.type3_alpha);
    if (!c.error && !colours->alpha.empty()) c.error = spng_set_trns(ctx, &trns);
  }
  if (!c.error)
    c.error = spng_encode_image(ctx, nullptr, 0, SPNG_FMT_PNG,
                                SPNG_ENCODE_PROGRESSIVE | SPNG_ENCODE_FINALIZE);
  return !c.error && !c.sink_failed;
}

bool png_row_writer::write_row(const uint8_t* row) {
  context& c = *c_;
  if (!c.ctx || c.error || c.rows_left == 0) return false;
  --c.rows_left;
  c.error = spng_encode_row(c.ctx.get(), row, c.row_bytes);
  // The last row ends the image: the library answers SPNG_EOI.
  if (c.rows_left == 0 && c.error == SPNG_EOI) return !c.sink_failed;
  return !c.error && !c.sink_failed;
}

bool png_row_writer::finish() {
  const context& c = *c_;
  return c.ctx && c.rows_left == 0 && c.error == SPNG_EOI && !c.sink_failed;
}
