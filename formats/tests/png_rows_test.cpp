#include "png_rows.h"

#include <gtest/gtest.h>
#include <spng.h>
#include <zlib.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// 3 x 2 pixels: RGBA with every byte different, or indices into a palette
// of four colours, two of them translucent.
std::vector<uint8_t> picture(bool indexed) {
  if (indexed) return {0, 1, 2, 3, 2, 1};
  std::vector<uint8_t> p(3 * 2 * 4);
  for (size_t i = 0; i < p.size(); ++i) p[i] = uint8_t(i * 11 + 1);
  return p;
}

png_colours four_colours() {
  return {{{0, 0, 0}, {10, 20, 30}, {200, 100, 50}, {255, 255, 255}}, {0, 128}};
}

// What a viewer shows of the indexed picture.
std::vector<uint8_t> shown_indexed() {
  return {0, 0, 0, 0,          10, 20, 30, 128,  200, 100, 50, 255,
          255, 255, 255, 255,  200, 100, 50, 255, 10, 20, 30, 128};
}

// Writes the picture's rows into a sink that takes `room` bytes; whether
// the writer reported success.
bool write_picture(std::string& out, size_t room, bool indexed) {
  const std::vector<uint8_t> p = picture(indexed);
  const byte_sink sink = [&](const uint8_t* bytes, size_t n) {
    if (out.size() + n > room) return false;
    out.append(reinterpret_cast<const char*>(bytes), n);
    return true;
  };
  png_row_writer png;
  bool ok = indexed ? png.start_indexed(3, 2, four_colours(), sink) : png.start(3, 2, sink);
  const size_t row = indexed ? 3 : 12;
  for (size_t y = 0; y < 2; ++y) ok = png.write_row(p.data() + y * row) && ok;
  return png.finish() && ok;
}

}  // namespace

TEST(PngRows, RowsComeBackAsWritten) {
  for (bool indexed : {false, true}) {
    std::string file;
    ASSERT_TRUE(write_picture(file, SIZE_MAX, indexed));
    std::unique_ptr<spng_ctx, void (*)(spng_ctx*)> ctx(spng_ctx_new(0), spng_ctx_free);
    ASSERT_EQ(spng_set_png_buffer(ctx.get(), file.data(), file.size()), 0);
    spng_ihdr ihdr{};
    ASSERT_EQ(spng_get_ihdr(ctx.get(), &ihdr), 0);
    EXPECT_EQ(ihdr.width, 3u);
    EXPECT_EQ(ihdr.height, 2u);
    EXPECT_EQ(ihdr.bit_depth, 8);
    EXPECT_EQ(ihdr.color_type,
              indexed ? SPNG_COLOR_TYPE_INDEXED : SPNG_COLOR_TYPE_TRUECOLOR_ALPHA);
    std::vector<uint8_t> pixels(3 * 2 * 4);
    ASSERT_EQ(spng_decode_image(ctx.get(), pixels.data(), pixels.size(), SPNG_FMT_RGBA8,
                                SPNG_DECODE_TRNS),
              0);
    EXPECT_EQ(pixels, indexed ? shown_indexed() : picture(false));
    // The indices themselves, as written.
    if (indexed) {
      std::unique_ptr<spng_ctx, void (*)(spng_ctx*)> again(spng_ctx_new(0), spng_ctx_free);
      ASSERT_EQ(spng_set_png_buffer(again.get(), file.data(), file.size()), 0);
      std::vector<uint8_t> indices(6);
      ASSERT_EQ(spng_decode_image(again.get(), indices.data(), indices.size(), SPNG_FMT_PNG, 0), 0);
      EXPECT_EQ(indices, picture(true));
    }
  }
}

// A sink that fails at any byte fails the picture, wherever the library
// happens to be writing.
TEST(PngRows, SinkFailureAtAnyByte) {
  for (bool indexed : {false, true}) {
    std::string whole;
    ASSERT_TRUE(write_picture(whole, SIZE_MAX, indexed));
    for (size_t room = 0; room < whole.size(); ++room) {
      std::string cut;
      EXPECT_FALSE(write_picture(cut, room, indexed)) << indexed << " " << room;
    }
  }
}

TEST(PngRows, RowsCounted) {
  const std::vector<uint8_t> p = picture(false);
  const byte_sink sink = [](const uint8_t*, size_t) { return true; };
  png_row_writer png;
  ASSERT_TRUE(png.start(3, 2, sink));
  ASSERT_TRUE(png.write_row(p.data()));
  EXPECT_FALSE(png.finish());  // a row short
  ASSERT_TRUE(png.write_row(p.data() + 12));
  EXPECT_TRUE(png.finish());
  EXPECT_FALSE(png.write_row(p.data()));  // past the last
  EXPECT_FALSE(png.start(0, 2, sink));
}

// A palette PNG cannot hold: none, more than 256 entries, or more alphas
// than entries.
TEST(PngRows, IndexedColoursRefused) {
  const byte_sink sink = [](const uint8_t*, size_t) { return true; };
  png_colours none;
  png_colours too_many;
  too_many.entries.resize(257);
  png_colours alphas = four_colours();
  alphas.alpha.resize(5, 0);
  png_colours full;
  full.entries.resize(256);
  full.alpha.resize(256, 7);
  png_row_writer png;
  EXPECT_FALSE(png.start_indexed(3, 2, none, sink));
  EXPECT_FALSE(png.start_indexed(3, 2, too_many, sink));
  EXPECT_FALSE(png.start_indexed(3, 2, alphas, sink));
  EXPECT_TRUE(png.start_indexed(3, 2, full, sink));
  EXPECT_FALSE(png.start_indexed(0, 2, four_colours(), sink));
}

namespace {

// The file's IDAT data inflated by zlib: each row's filter byte, then the
// row as filtered.
std::vector<uint8_t> scanlines(const std::string& file, size_t& idat_chunks) {
  std::string idat;
  idat_chunks = 0;
  for (size_t pos = 8; pos + 12 <= file.size();) {
    const size_t n = size_t(uint8_t(file[pos])) << 24 | size_t(uint8_t(file[pos + 1])) << 16 |
                     size_t(uint8_t(file[pos + 2])) << 8 | uint8_t(file[pos + 3]);
    if (file.compare(pos + 4, 4, "IDAT") == 0) {
      idat += file.substr(pos + 8, n);
      ++idat_chunks;
    }
    pos += n + 12;
  }
  std::vector<uint8_t> out;
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return out;
  z.next_in = reinterpret_cast<Bytef*>(idat.data());
  z.avail_in = uInt(idat.size());
  uint8_t buffer[1 << 16];
  int status = Z_OK;
  while (status == Z_OK) {
    z.next_out = buffer;
    z.avail_out = sizeof buffer;
    status = inflate(&z, Z_NO_FLUSH);
    out.insert(out.end(), buffer, buffer + (sizeof buffer - z.avail_out));
  }
  inflateEnd(&z);
  if (status != Z_STREAM_END) out.clear();
  return out;
}

std::vector<uint8_t> decoded_as(const std::string& file, spng_format format) {
  std::unique_ptr<spng_ctx, void (*)(spng_ctx*)> ctx(spng_ctx_new(0), spng_ctx_free);
  size_t size = 0;
  std::vector<uint8_t> out;
  if (spng_set_png_buffer(ctx.get(), file.data(), file.size()) == 0 &&
      spng_decoded_image_size(ctx.get(), format, &size) == 0) {
    out.resize(size);
    if (spng_decode_image(ctx.get(), out.data(), size, format, 0) != 0) out.clear();
  }
  return out;
}

std::string written(uint32_t w, uint32_t h, const std::vector<uint8_t>& pixels, bool indexed,
                    png_deflater deflater = png_deflater::runs) {
  std::string out;
  const byte_sink sink = [&](const uint8_t* p, size_t n) {
    out.append(reinterpret_cast<const char*>(p), n);
    return true;
  };
  png_row_writer png;
  png_colours colours;
  for (int i = 0; i < 256; ++i) colours.entries.push_back({uint8_t(i), uint8_t(i), uint8_t(i)});
  colours.alpha = {0};
  bool ok = indexed ? png.start_indexed(w, h, colours, sink, deflater) : png.start(w, h, sink);
  const size_t row = size_t(w) * (indexed ? 1 : 4);
  for (uint32_t y = 0; y < h; ++y) ok = png.write_row(pixels.data() + y * row) && ok;
  return ok && png.finish() ? out : std::string();
}

}  // namespace

// A row is sent less the row above only where that brings it much nearer
// 0: textures of a palette's ramps, whose shades differ little from row to
// row whatever the ramp, but not the same textures under a palette order
// that says nothing of the colours, nor a row of background.
TEST(PngRows, RowsFilteredOnlyWhereItPays) {
  std::mt19937 rng(9);
  std::vector<uint8_t> shuffled(256);
  for (int i = 0; i < 256; ++i) shuffled[size_t(i)] = uint8_t(i);
  std::shuffle(shuffled.begin() + 1, shuffled.end(), rng);
  const uint32_t w = 300, h = 6;
  std::vector<uint8_t> ramps(w * h), scattered(w * h);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      // Rows 0 and 5 are background; each block of 50 columns is a
      // texture of its own ramp of 32 shades.
      const bool background = y == 0 || y == h - 1;
      const uint8_t v = background ? 0 : uint8_t(x / 50 * 32 + 8 + rng() % 16);
      ramps[y * w + x] = v;
      scattered[y * w + x] = shuffled[v];
    }
  const struct {
    const char* name;
    const std::vector<uint8_t>& pixels;
    std::vector<uint8_t> filters;
  } cases[] = {
      {"ramps", ramps, {0, 0, 2, 2, 2, 0}},
      {"scattered", scattered, {0, 0, 0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = written(w, h, c.pixels, true);
    size_t chunks = 0;
    const std::vector<uint8_t> lines = scanlines(file, chunks);
    ASSERT_EQ(lines.size(), (w + 1) * h);
    std::vector<uint8_t> filters;
    for (uint32_t y = 0; y < h; ++y) filters.push_back(lines[y * (w + 1)]);
    EXPECT_EQ(filters, c.filters);
    EXPECT_EQ(decoded_as(file, SPNG_FMT_PNG), c.pixels);
  }
}

// A picture whose data outgrows one IDAT chunk is cut into several, each
// read back in order: indexed through our deflater or zlib's, RGBA through
// zlib's.
TEST(PngRows, DataInSeveralChunks) {
  std::mt19937 rng(3);
  const struct {
    const char* name;
    bool indexed;
    png_deflater deflater;
  } cases[] = {{"indexed, runs", true, png_deflater::runs},
               {"indexed, search", true, png_deflater::search},
               {"RGBA", false, png_deflater::search}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const bool indexed = c.indexed;
    const uint32_t w = 700, h = 900;
    std::vector<uint8_t> pixels(size_t(w) * h * (indexed ? 1 : 4));
    for (uint8_t& p : pixels) p = uint8_t(rng() % 7 ? rng() : 0);
    const std::string file = written(w, h, pixels, indexed, c.deflater);
    size_t chunks = 0;
    EXPECT_EQ(scanlines(file, chunks).size(), (pixels.size() / h + 1) * h);
    EXPECT_GT(chunks, 1u);
    EXPECT_EQ(decoded_as(file, indexed ? SPNG_FMT_PNG : SPNG_FMT_RGBA8), pixels);
  }
}
