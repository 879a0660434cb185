#include "png_rows.h"

#include <gtest/gtest.h>
#include <spng.h>

#include <memory>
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
