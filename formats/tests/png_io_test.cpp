#include "png_io.h"

#include <gtest/gtest.h>

#include <random>

#include "fixtures.h"
#include "image_file.h"

namespace {

const std::string fixtures = PNG_FIXTURES;

struct decoded {
  loaded_image image;
  png_colours colours;
};

decoded decode(const std::string& file) {
  decoded d;
  palette6 pal;
  d.image = decode_png(reinterpret_cast<const uint8_t*>(file.data()), file.size(), pal,
                       &d.colours);
  return d;
}




// The file's first n bytes, in a buffer whose bytes past them are the rest
// of the file complemented: a check that reads past n finds a CRC that can
// never match, where it would otherwise find the right one or fault only
// under a sanitizer.
decoded decode_first(const std::string& file, size_t n) {
  std::string buffer = file;
  for (size_t i = n; i < buffer.size(); ++i) buffer[i] = char(~buffer[i]);
  decoded d;
  palette6 pal;
  d.image = decode_png(reinterpret_cast<const uint8_t*>(buffer.data()), n, pal, &d.colours);
  return d;
}

size_t idat_total(const std::string& file) {
  size_t total = 0;
  for (size_t pos = 8; pos + 12 <= file.size(); pos += 12 + u32_be_at(file, pos))
    if (file.compare(pos + 4, 4, "IDAT") == 0) total += u32_be_at(file, pos);
  return total;
}


}  // namespace

// ImageMagick picks its own palette order: every pixel's index must give the
// colour ImageMagick itself reads there (and transparent pixels an index
// whose alpha is 0), interlaced and at 4 bits too.
TEST(PngFromOthers, ImageMagickIndicesGiveItsOwnColours) {
  for (const std::string name : {"im-palette", "im-interlaced"}) {
    SCOPED_TRACE(name);
    palette6 pal;
    byte_buffer file;
    png_colours colours;
    const loaded_image image =
        load_image_file(fixtures + "/" + name + ".png", pal, file, &colours);
    ASSERT_TRUE(image.bitmap) << image.reason;
    const std::string rgba = read_file(fixtures + "/" + name + ".rgba");
    image8* b = image.bitmap.get();
    ASSERT_EQ(rgba.size(), size_t(b->w) * size_t(b->h) * 4);
    for (int y = 0; y < b->h; ++y)
      for (int x = 0; x < b->w; ++x) {
        const size_t index = b->line[y][x];
        const uint8_t* want = reinterpret_cast<const uint8_t*>(rgba.data()) + 4 * (size_t(y) * size_t(b->w) + size_t(x));
        ASSERT_LT(index, colours.entries.size());
        const uint8_t alpha = index < colours.alpha.size() ? colours.alpha[index] : 255;
        ASSERT_EQ(alpha, want[3]) << x << "," << y;
        if (alpha == 0) continue;
        EXPECT_EQ(colours.entries[index], (std::array<uint8_t, 3>{want[0], want[1], want[2]}))
            << x << "," << y;
      }
  }
}

// Pillow keeps the indices it is given, at 1, 2, 4 and 8 bits.
TEST(PngFromOthers, PillowIndicesAtEveryDepth) {
  for (int bits : {1, 2, 4, 8}) {
    SCOPED_TRACE(bits);
    palette6 pal;
    byte_buffer file;
    png_colours colours;
    const loaded_image image = load_image_file(
        fixtures + "/pil-" + std::to_string(bits) + "bit.png", pal, file, &colours);
    ASSERT_TRUE(image.bitmap) << image.reason;
    ASSERT_EQ(image.bitmap->w, 29);
    ASSERT_EQ(image.bitmap->h, 13);
    for (int y = 0; y < 13; ++y)
      for (int x = 0; x < 29; ++x)
        ASSERT_EQ(image.bitmap->line[y][x], (3 * x + 5 * y + y * y) % (1 << bits)) << x << "," << y;
    ASSERT_GE(colours.entries.size(), 2u);
    EXPECT_EQ(colours.entries[1], (std::array<uint8_t, 3>{7, 254, 31}));
    EXPECT_EQ(pal[1].r, 7 >> 2);
  }
}

// What is written reads back: indices, palette and transparency exactly.
TEST(Png, DecodeOfEncode) {
  std::mt19937 rng(5);
  for (int i = 0; i < 40; ++i) {
    const int w = 1 + int(rng() % 200), h = 1 + int(rng() % 50);
    bitmap_ptr b = make_sheet(w, h);
    const size_t n = 1 + rng() % 256;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) b->line[y][x] = uint8_t(rng() % 3 ? 0 : rng() % n);
    const png_colours colours = some_png_colours(n, i % 2 ? std::vector<uint8_t>{0} : std::vector<uint8_t>{0, 9, 255});
    const decoded back = decode(png_bytes(b.get(), colours));
    ASSERT_TRUE(back.image.bitmap) << back.image.reason;
    EXPECT_EQ(bitmap_pixels(back.image.bitmap.get()), bitmap_pixels(b.get()));
    EXPECT_EQ(back.colours.entries, colours.entries);
    EXPECT_EQ(back.colours.alpha, colours.alpha);
  }
}

// What IHDR claims is checked against what the file holds; damage that only
// the decoder sees is a fault too, never a bitmap.
TEST(Png, RefusesWhatTheFileCannotBack) {
  bitmap_ptr b = filled_sheet(60, 40, 3);
  fill_rect(b.get(), 5, 5, 30, 20, 0);
  const std::string good = png_bytes(b.get(), some_png_colours(256));
  const size_t ihdr = 8 + 8;  // the header's data
  const std::string rgb = png_with_header(good, [](std::string& f) { f[ihdr + 9] = 2; });
  const std::string deep = png_with_header(good, [](std::string& f) { f[ihdr + 8] = 16; });
  const std::string huge = png_with_header(good, [](std::string& f) {
    put_u32_be(f, ihdr, 65535);
    put_u32_be(f, ihdr + 4, 32767);
  });
  const std::string wide = png_with_header(good, [](std::string& f) { put_u32_be(f, ihdr, 70000); });
  const std::string iend = good.substr(good.size() - 12);
  std::string second = good, bad_crc = good;
  second[12] = 'X';
  bad_crc[bad_crc.size() - 13] ^= 1;  // the last byte of the IDAT CRC
  const struct {
    const char* name;
    std::string file;
    image_fault fault;
    std::string reason;  // empty: the decoder's own words
  } cases[] = {
      {"good", good, image_fault::none, ""},
      {"cut short", good.substr(0, good.size() - 20), image_fault::not_readable,
       "cut short in its last chunk"},
      {"no end", good.substr(0, good.size() - 12), image_fault::not_readable, "no end chunk"},
      {"bad CRC", bad_crc, image_fault::not_readable, "a bad CRC in its IDAT chunk"},
      {"header only", good.substr(0, 33), image_fault::not_readable, "no end chunk"},
      {"no image data", good.substr(0, 33) + iend, image_fault::not_readable,
       "60 x 40 pixels need at least 3 bytes of image data, the file holds 0"},
      {"2 gigapixels in 45 bytes", huge.substr(0, 33) + iend, image_fault::not_readable,
       "65535 x 32767 pixels need at least 2080800 bytes of image data, the file holds 0"},
      {"cut header", good.substr(0, 20), image_fault::not_readable,
       "shorter than a png header (20 bytes)"},
      {"no header first", second, image_fault::not_readable, "its first chunk is not a header"},
      {"not indexed", rgb, image_fault::not_256_colours,
       "an RGB PNG of 8 bits a channel, not indexed"},
      {"16 bits", deep, image_fault::not_readable, "colour type 3 at a bit depth of 16"},
      {"2 gigapixels", huge, image_fault::not_readable,
       "65535 x 32767 pixels need at least 2080800 bytes of image data, the file holds " +
           std::to_string(idat_total(good))},
      {"past 65535", wide, image_fault::not_readable,
       "70000 x 40 pixels, more than 65535 a side or none"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const decoded d = decode(c.file);
    EXPECT_EQ(d.image.fault, c.fault);
    EXPECT_EQ(bool(d.image.bitmap), c.fault == image_fault::none);
    if (c.fault != image_fault::none) {
      EXPECT_FALSE(d.image.reason.empty());
    }
    if (!c.reason.empty()) {
      EXPECT_EQ(d.image.reason, c.reason);
    }
  }
}

TEST(Png, WritingRefusesWhatAPcxCouldNotHold) {
  bitmap_ptr wide = new_image(65536, 1);
  ASSERT_TRUE(wide);
  clear_image(wide.get());
  EXPECT_FALSE(write_png(wide.get(), some_png_colours(4), [](const uint8_t*, size_t) { return true; }));
  bitmap_ptr widest = make_sheet(65535, 1);
  EXPECT_FALSE(png_bytes(widest.get(), some_png_colours(4)).empty());
}

// Text chunks are never a reason to refuse an image: however small the
// file beside them, however many, before or after the image data,
// compressed or not.
TEST(Png, TextChunksNeverRefuseAnImage) {
  bitmap_ptr blank = filled_sheet(32, 16);
  const std::string tiny = png_bytes(blank.get(), some_png_colours(1, {}));
  // Smaller than the decoder's own record of a text chunk.
  ASSERT_LT(tiny.size(), 100u);
  const std::string text = png_text("Comment", "drawn by hand");
  const std::string one_bit = read_file(fixtures + "/pil-1bit.png");
  const std::string two_bits = read_file(fixtures + "/pil-2bit.png");
  std::string many;
  for (int i = 0; i < 10000; ++i) many += png_text("Comment", std::to_string(i));
  // 200 000 letters in a few hundred bytes: near the 1032 ratio.
  const std::string letters(200000, 'a');
  uLongf packed_size = compressBound(uLong(letters.size()));
  std::string packed(packed_size, '\0');
  ASSERT_EQ(compress2(reinterpret_cast<Bytef*>(&packed[0]), &packed_size,
                      reinterpret_cast<const Bytef*>(letters.data()), uLong(letters.size()), 9),
            Z_OK);
  packed.resize(packed_size);
  const std::string compressed = png_chunk("zTXt", std::string("Comment\0\0", 9) + packed);
  const struct {
    const char* name;
    std::string plain;
    std::string before;  // the chunk the text goes in front of
    std::string chunks;
  } cases[] = {
      {"a sheet of one colour", tiny, "IDAT", text},
      {"text after the image", tiny, "IEND", text},
      {"1 bit", one_bit, "IDAT", text},
      {"2 bits", two_bits, "IEND", text},
      {"10 000 text chunks", tiny, "IDAT", many},
      {"compressed text", tiny, "IEND", compressed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = png_with_chunks(c.plain, c.before, c.chunks);
    ASSERT_EQ(file.size(), c.plain.size() + c.chunks.size());
    const decoded with_text = decode(file), without = decode(c.plain);
    ASSERT_TRUE(without.image.bitmap) << without.image.reason;
    EXPECT_TRUE(with_text.image.bitmap) << with_text.image.reason;
    if (!with_text.image.bitmap) continue;
    EXPECT_EQ(bitmap_pixels(with_text.image.bitmap.get()), bitmap_pixels(without.image.bitmap.get()));
    EXPECT_EQ(with_text.colours.entries, without.colours.entries);
    EXPECT_EQ(with_text.colours.alpha, without.colours.alpha);
  }
}

// A critical chunk out of place or damaged after the image data fails the
// decode: the colours are read after the pixels, and never made up.
TEST(Png, DamageAfterTheImageIsRefused) {
  for (const hostile_png& c : damaged_after_the_image()) {
    SCOPED_TRACE(c.name);
    const decoded d = decode(c.file);
    EXPECT_FALSE(d.image.bitmap);
    EXPECT_EQ(d.image.fault, c.fault);
    EXPECT_EQ(d.image.reason, c.reason);
    EXPECT_TRUE(d.colours.entries.empty());
  }
}

// A last chunk is whole only with its CRC: cut anywhere in the CRC of the
// image data (no end chunk follows) or of the end chunk (8 to 11 bytes
// after the last whole chunk), the file is cut short, and nothing past its
// end is read.
TEST(Png, ACrcCutShortIsACutShortFile) {
  bitmap_ptr b = filled_sheet(60, 40, 3);
  const std::string good = png_bytes(b.get(), some_png_colours(16));
  for (size_t cut : {1, 2, 3, 4, 13, 14, 15, 16}) {
    SCOPED_TRACE(cut);
    const decoded d = decode_first(good, good.size() - cut);
    EXPECT_FALSE(d.image.bitmap);
    EXPECT_EQ(d.image.reason, "cut short in its last chunk");
  }
  EXPECT_TRUE(decode_first(good, good.size()).image.bitmap);
}
