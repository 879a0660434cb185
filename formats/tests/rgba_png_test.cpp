#include "rgba_png.h"

#include <gtest/gtest.h>
#include <spng.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// 3 x 2 pixels, every byte different.
std::vector<uint8_t> picture() {
  std::vector<uint8_t> p(3 * 2 * 4);
  for (size_t i = 0; i < p.size(); ++i) p[i] = uint8_t(i * 11 + 1);
  return p;
}

// Writes the picture's rows into a sink that takes `room` bytes; whether
// the writer reported success.
bool write_picture(std::string& out, size_t room) {
  const std::vector<uint8_t> p = picture();
  const byte_sink sink = [&](const uint8_t* bytes, size_t n) {
    if (out.size() + n > room) return false;
    out.append(reinterpret_cast<const char*>(bytes), n);
    return true;
  };
  rgba_png_writer png;
  bool ok = png.start(3, 2, sink);
  for (int y = 0; y < 2; ++y) ok = png.write_row(p.data() + y * 12) && ok;
  return png.finish() && ok;
}

}  // namespace

TEST(RgbaPng, RowsComeBackAsWritten) {
  std::string file;
  ASSERT_TRUE(write_picture(file, SIZE_MAX));
  std::unique_ptr<spng_ctx, void (*)(spng_ctx*)> ctx(spng_ctx_new(0), spng_ctx_free);
  ASSERT_EQ(spng_set_png_buffer(ctx.get(), file.data(), file.size()), 0);
  spng_ihdr ihdr{};
  ASSERT_EQ(spng_get_ihdr(ctx.get(), &ihdr), 0);
  EXPECT_EQ(ihdr.width, 3u);
  EXPECT_EQ(ihdr.height, 2u);
  EXPECT_EQ(ihdr.bit_depth, 8);
  EXPECT_EQ(ihdr.color_type, SPNG_COLOR_TYPE_TRUECOLOR_ALPHA);
  std::vector<uint8_t> pixels(3 * 2 * 4);
  ASSERT_EQ(spng_decode_image(ctx.get(), pixels.data(), pixels.size(), SPNG_FMT_RGBA8, 0), 0);
  EXPECT_EQ(pixels, picture());
}

// A sink that fails at any byte fails the picture, wherever the library
// happens to be writing.
TEST(RgbaPng, SinkFailureAtAnyByte) {
  std::string whole;
  ASSERT_TRUE(write_picture(whole, SIZE_MAX));
  for (size_t room = 0; room < whole.size(); ++room) {
    std::string cut;
    EXPECT_FALSE(write_picture(cut, room)) << room;
  }
}

TEST(RgbaPng, RowsCounted) {
  const std::vector<uint8_t> p = picture();
  const byte_sink sink = [](const uint8_t*, size_t) { return true; };
  rgba_png_writer png;
  ASSERT_TRUE(png.start(3, 2, sink));
  ASSERT_TRUE(png.write_row(p.data()));
  EXPECT_FALSE(png.finish());  // a row short
  ASSERT_TRUE(png.write_row(p.data() + 12));
  EXPECT_TRUE(png.finish());
  EXPECT_FALSE(png.write_row(p.data()));  // past the last
  EXPECT_FALSE(png.start(0, 2, sink));
}
