// The project's PCX coder against the graphics library's own, on the same
// images and bytes.
#include <gtest/gtest.h>

#include <random>

#include "fixtures.h"
#include "library_env.h"
#include "library_images.h"
#include "pcx_io.h"

// A sheet whose file spans several pieces comes out as the library's own
// save_pcx writes it, and a sink that fails is reported.
TEST(WritePcx, PiecesMakeTheLibrarysFile) {
  bitmap_ptr s = make_sheet(301, 257);  // odd width: rows are padded
  std::mt19937 rng(3);
  for (int y = 0; y < s->h; ++y)
    for (int x = 0; x < s->w; ++x) put_pixel(s.get(), x, y, rng() % 4 ? int(rng() % 256) : 0);
  palette6 pal;
  test_palette(pal);
  temp_dir dir;
  const library_bitmap_ptr theirs = library_copy(s.get());
  PALETTE their_pal;
  library_palette(pal, their_pal);
  ASSERT_EQ(save_pcx((dir / "library.pcx").c_str(), theirs.get(), their_pal), 0);

  std::string pieces;
  size_t count = 0;
  ASSERT_TRUE(write_pcx(s.get(), pal, [&](const uint8_t* p, size_t n) {
    pieces.append(reinterpret_cast<const char*>(p), n);
    ++count;
    return true;
  }));
  EXPECT_GT(count, 1u);
  EXPECT_EQ(pieces, read_file(dir / "library.pcx"));
  const byte_buffer whole = encode_pcx(s.get(), pal);
  EXPECT_EQ(std::string(whole.begin(), whole.end()), pieces);

  count = 0;
  EXPECT_FALSE(write_pcx(s.get(), pal, [&](const uint8_t*, size_t) { return ++count > 1; }));
  EXPECT_EQ(count, 1u);  // nothing more is offered after a failure
}

// The project's encoder against the library's save_pcx on the same image
// and palette, byte for byte: runs at and around the 63 a count byte holds,
// lone bytes that look like counts, odd widths, the smallest image and the
// largest sides, and a palette that uses every value of the 0 to 63 scale.
TEST(WritePcx, GivesWhatTheLibrarysSavePcxGives) {
  std::mt19937 rng(17);
  const auto noise = [&](int, int) { return int(rng() % 256); };
  // Runs of 1, 2, 3, ... 130 bytes, alternating between two colours.
  const auto growing_runs = [](int colour_a, int colour_b) {
    return [=](int x, int y) {
      int length = 1, start = 0, k = 0;
      for (; start + length <= x; start += length, ++length, ++k) {
      }
      return (k + y) % 2 ? colour_a : colour_b;
    };
  };
  const struct {
    const char* name;
    int w, h;
    std::function<int(int x, int y)> pixel;
  } cases[] = {
      {"1 x 1", 1, 1, [](int, int) { return 7; }},
      {"1 x 1 of a count-like byte", 1, 1, [](int, int) { return 0xC1; }},
      {"1 x 1 of 255", 1, 1, [](int, int) { return 255; }},
      {"odd width, noise", 301, 9, noise},
      {"even width, noise", 64, 9, noise},
      {"runs of 63", 63 * 4, 3, [](int x, int) { return x / 63 % 2 * 9; }},
      {"runs of 64", 64 * 4, 3, [](int x, int) { return x / 64 % 2 * 9; }},
      {"runs of 64 of count-like bytes", 64 * 4, 3, [](int x, int) { return 0xC0 + x / 64; }},
      {"runs of 65, 126, 127 and 128", 65 + 126 + 127 + 128, 2,
       [](int x, int) { return x < 65 ? 3 : x < 191 ? 0xFF : x < 318 ? 0 : 0xC0; }},
      {"runs growing to 130", 130 * 131 / 2, 2, growing_runs(1, 2)},
      {"count-like runs growing to 130", 130 * 131 / 2, 2, growing_runs(0xC0, 0xFE)},
      {"lone count-like bytes", 257, 4, [](int x, int y) { return 0xC0 + (x + y) % 64; }},
      {"every byte", 256, 3, [](int x, int y) { return (x + y) % 256; }},
      {"one colour", 640, 400, [](int, int) { return 0; }},
      {"the widest", 65535, 2, [](int x, int y) { return x % 300 < 150 ? y : 0xC8; }},
      {"the tallest", 1, 65535, [](int, int y) { return y / 100 % 256; }},
  };
  palette6 pal;
  for (int i = 0; i < palette_size; ++i)
    pal[i] = {uint8_t(i % 64), uint8_t((i * 5 + 3) % 64), uint8_t(63 - i % 64)};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    bitmap_ptr b = make_sheet(c.w, c.h);
    ASSERT_TRUE(b);
    for (int y = 0; y < c.h; ++y)
      for (int x = 0; x < c.w; ++x) b->line[y][x] = uint8_t(c.pixel(x, y));
    const byte_buffer ours = encode_pcx(b.get(), pal), theirs = library_pcx::save(b.get(), pal);
    ASSERT_FALSE(theirs.empty());
    const auto differ = std::mismatch(ours.begin(), ours.end(), theirs.begin(), theirs.end());
    EXPECT_TRUE(differ.first == ours.end() && differ.second == theirs.end())
        << ours.size() << " bytes against " << theirs.size() << ", the first difference at byte "
        << differ.first - ours.begin();
  }
}

namespace {

// decode_pcx against the library's own decoder on the same bytes: the same
// verdict, and for a file that loads the same pixels and palette.
void expect_library_decode(const std::string& file) {
  const auto* data = reinterpret_cast<const uint8_t*>(file.data());
  palette6 ours, theirs;
  const loaded_image image = decode_pcx(data, file.size(), ours);
  std::string reason;
  if (check_pcx(data, file.size(), reason) != image_fault::none) {
    EXPECT_FALSE(image.bitmap);
    return;
  }
  const bitmap_ptr library = library_pcx::load(data, file.size(), theirs);
  ASSERT_TRUE(library);
  ASSERT_TRUE(image.bitmap) << image.reason;
  ASSERT_EQ(image.bitmap->w, library->w);
  ASSERT_EQ(image.bitmap->h, library->h);
  EXPECT_EQ(bitmap_pixels(image.bitmap.get()), bitmap_pixels(library.get()));
  for (int i = 0; i < palette_size; ++i) {
    EXPECT_EQ(ours[i].r, theirs[i].r) << i;
    EXPECT_EQ(ours[i].g, theirs[i].g) << i;
    EXPECT_EQ(ours[i].b, theirs[i].b) << i;
  }
}

// Random rows of plain bytes and runs (empty ones, ones past the row's end),
// then maybe stray bytes and a 256-colour palette; the whole maybe cut
// short anywhere the header check still lets through.
std::string random_pcx(std::mt19937& rng) {
  const int w = 1 + int(rng() % 40), h = 1 + int(rng() % 12);
  const int bytes_per_line = w + int(rng() % 3);
  std::string file = pcx_header(0, 0, w - 1, h - 1, bytes_per_line);
  for (size_t i = 16; i < 64; ++i) file[i] = char(rng());
  const size_t least = pcx_header_size + size_t(h) * size_t((2 * bytes_per_line + 62) / 63);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < bytes_per_line;) {
      if (rng() % 2) {
        const int count = int(rng() % 64);
        file += char(0xC0 | count);
        file += char(rng());
        x += count;
      } else {
        file += char(rng() % 0xC0);
        ++x;
      }
    }
  for (unsigned stray = rng() % 3; stray > 0; --stray) file += char(rng());
  if (rng() % 4) {
    file += '\x0C';
    for (int i = 0; i < 768; ++i) file += char(rng());
  }
  if (rng() % 3 == 0) file.resize(least + rng() % (file.size() - least + 1));
  return file;
}

}  // namespace

// The project's decoder gives what the library's gives: on files the library
// writes, on random run-length rows whole or cut short, and on the fuzzer's
// seeds.
TEST(DecodePcx, GivesWhatTheLibraryGives) {
  std::mt19937 rng(29);
  for (int i = 0; i < 40; ++i) {
    SCOPED_TRACE(i);
    const int w = 1 + int(rng() % 300), h = 1 + int(rng() % 40);
    bitmap_ptr b = make_sheet(w, h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) b->line[y][x] = uint8_t(i % 2 ? rng() : (x / 7 + y) % 5 * 60);
    palette6 pal;
    for (int c = 0; c < palette_size; ++c) pal[c] = {uint8_t(rng() % 64), uint8_t(rng() % 64), uint8_t(rng() % 64)};
    const byte_buffer file = encode_pcx(b.get(), pal);
    expect_library_decode(std::string(file.begin(), file.end()));
  }
  for (int i = 0; i < 500; ++i) {
    SCOPED_TRACE(i);
    expect_library_decode(random_pcx(rng));
  }
  const std::string seeds = PCX_SEEDS;
  const std::vector<std::string> names = list_dir(seeds);
  EXPECT_GE(names.size(), 8u);
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    expect_library_decode(read_file(seeds + "/" + name));
  }
}
