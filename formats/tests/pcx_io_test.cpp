#include "pcx_io.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>

#include "fixtures.h"

namespace {

std::string with_u8(std::string pcx, size_t offset, int value) {
  pcx[offset] = char(value);
  return pcx;
}

image_fault checked(const std::string& file, std::string& reason) {
  return check_pcx(reinterpret_cast<const uint8_t*>(file.data()), file.size(), reason);
}

}  // namespace

// What a header claims is checked against what the file holds before the
// library allocates anything.
TEST(CheckPcx, RefusesHeadersTheFileCannotBack) {
  bitmap_ptr b = filled_sheet(40, 30, 5);
  const std::string good = pcx_bytes(b.get());
  const struct {
    const char* name;
    std::string file;
    image_fault fault;
    std::string reason;
  } cases[] = {
      {"good", good, image_fault::none, ""},
      {"cut header", good.substr(0, 13), image_fault::not_readable,
       "shorter than a pcx header (13 bytes)"},
      {"x reversed", with_u16(good, 4, 50), image_fault::not_readable,
       "the window runs backwards (xmin 50, xmax 39)"},
      {"y reversed", with_u16(with_u16(good, 6, 7), 10, 6), image_fault::not_readable,
       "the window runs backwards (ymin 7, ymax 6)"},
      {"width 65536", with_u16(good, 8, 65535), image_fault::not_readable,
       "65536 x 30 pixels, more than 65535 a side"},
      {"rows shorter than the width", with_u16(good, 66, 39), image_fault::not_readable,
       "rows of 39 bytes, fewer than its width of 40 pixels"},
      {"24-bit", with_u8(good, 65, 3), image_fault::not_256_colours,
       "a 24-bit PCX; save it as 8-bit indexed or as PNG"},
      {"32-bit", with_u8(good, 65, 4), image_fault::not_256_colours,
       "a 32-bit PCX; save it as 8-bit indexed or as PNG"},
      {"16 colours", with_u8(good, 3, 4), image_fault::not_256_colours, "4 bits in 1 planes"},
      {"2 gigapixels in 128 bytes", giant_pcx_header(),
       image_fault::not_readable,
       "65535 x 32767 pixels need at least 68188127 bytes of pixel data, the file holds 0"},
      {"past an int", pcx_header(0, 0, 65534, 65534, 65535), image_fault::not_readable,
       "65535 x 65535 pixels, more than one bitmap can hold"},
      {"one byte short", pcx_header(0, 0, 63, 1, 64) + std::string(5, '\x01'),
       image_fault::not_readable,
       "64 x 2 pixels need at least 6 bytes of pixel data, the file holds 5"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string reason;
    EXPECT_EQ(checked(c.file, reason), c.fault);
    EXPECT_EQ(reason, c.reason);
    palette6 pal;
    const loaded_image image =
        decode_pcx(reinterpret_cast<const uint8_t*>(c.file.data()), c.file.size(), pal);
    EXPECT_EQ(bool(image.bitmap), c.fault == image_fault::none);
    EXPECT_EQ(image.fault, c.fault);
  }
}

// The bound is the least a file can hold: a pair of bytes for 63 pixels and
// a plain byte for one, runs stopping at each row's end.
TEST(CheckPcx, TheLeastDataThatCanHoldTheRowsIsEnough) {
  const char row[] = {char(0xC0 | 63), 7, 9};  // 63 pixels of 7, then one of 9
  const std::string file = pcx_header(0, 0, 63, 1, 64) + std::string(row, 3) + std::string(row, 3);
  palette6 pal;
  const loaded_image image =
      decode_pcx(reinterpret_cast<const uint8_t*>(file.data()), file.size(), pal);
  ASSERT_TRUE(image.bitmap) << image.reason;
  ASSERT_EQ(image.bitmap->w, 64);
  ASSERT_EQ(image.bitmap->h, 2);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 64; ++x) EXPECT_EQ(pixel_at(image.bitmap.get(), x, y), x < 63 ? 7 : 9);
}

// No file the library writes is refused, whatever its size and runs, and it
// comes back pixel for pixel.
TEST(CheckPcx, AcceptsEveryFileTheLibraryWrites) {
  std::mt19937 rng(11);
  for (int i = 0; i < 60; ++i) {
    const int w = 1 + int(rng() % 300), h = 1 + int(rng() % 40);
    bitmap_ptr b = make_sheet(w, h);
    const unsigned runs = rng() % 4;  // from noise to long runs
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        put_pixel(b.get(), x, y, runs == 0 ? int(rng() % 256) : int((x >> (2 * runs)) % 3) * 97);
    const std::string file = pcx_bytes(b.get());
    palette6 pal;
    const loaded_image image =
        decode_pcx(reinterpret_cast<const uint8_t*>(file.data()), file.size(), pal);
    ASSERT_TRUE(image.bitmap) << w << " x " << h << ": " << image.reason;
    EXPECT_EQ(bitmap_pixels(image.bitmap.get()), bitmap_pixels(b.get()));
  }
}

// Writing refuses what a pcx header cannot describe, where the library's
// save_pcx writes a header whose sides wrap: nothing reaches the sink.
TEST(WritePcx, RefusesBitmapsPastThe16BitHeader) {
  palette6 pal;
  test_palette(pal);
  for (const auto& [w, h] : {std::pair{65536, 1}, std::pair{1, 65536}}) {
    SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
    bitmap_ptr past = new_image(w, h);
    ASSERT_TRUE(past);
    clear_image(past.get());
    EXPECT_TRUE(encode_pcx(past.get(), pal).empty());
    bool offered = false;
    EXPECT_FALSE(write_pcx(past.get(), pal, [&](const uint8_t*, size_t) { return offered = true; }));
    EXPECT_FALSE(offered);
  }
  bitmap_ptr widest = make_sheet(65535, 1);
  EXPECT_FALSE(encode_pcx(widest.get(), pal).empty());
}

// A file that is no PNG and does not start with a PCX file's mark is refused
// as it would be anyway, but said to be neither; one with the mark keeps the
// header check's words, and a file the check passes still loads.
TEST(DecodeImage, NeitherAPngNorAPcxFile) {
  bitmap_ptr b = filled_sheet(40, 30, 5);
  const std::string pcx = pcx_bytes(b.get());
  std::string png = png_bytes(b.get(), some_png_colours(8));
  png.replace(4, 2, "\n");  // its signature's line end converted
  const struct {
    const char* name;
    std::string file;
    image_fault fault;
    std::string reason;
  } cases[] = {
      {"a PNG with its line ends converted", png, image_fault::not_readable,
       "neither a PNG nor a PCX file"},
      {"text", "hello, world\n", image_fault::not_readable, "neither a PNG nor a PCX file"},
      {"empty", "", image_fault::not_readable, "shorter than a pcx header (0 bytes)"},
      {"a PCX cut short", pcx.substr(0, 13), image_fault::not_readable,
       "shorter than a pcx header (13 bytes)"},
      {"a PCX with its window reversed", with_u16(pcx, 4, 50), image_fault::not_readable,
       "the window runs backwards (xmin 50, xmax 39)"},
      {"a PCX without its mark", with_u8(pcx, 0, 0), image_fault::none, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    palette6 pal;
    const loaded_image image =
        decode_image(reinterpret_cast<const uint8_t*>(c.file.data()), c.file.size(), pal);
    EXPECT_EQ(image.fault, c.fault);
    EXPECT_EQ(image.reason, c.reason);
    EXPECT_EQ(bool(image.bitmap), c.fault == image_fault::none);
  }
}
