#include "pcx_io.h"

#include <gtest/gtest.h>

#include <random>

#include "fixtures.h"
#include "library_env.h"

// A sheet whose file spans several pieces comes out as the library's own
// save_pcx writes it, and a sink that fails is reported.
TEST(WritePcx, PiecesMakeTheLibrarysFile) {
  bitmap_ptr s = make_sheet(301, 257);  // odd width: rows are padded
  std::mt19937 rng(3);
  for (int y = 0; y < s->h; ++y)
    for (int x = 0; x < s->w; ++x) putpixel(s.get(), x, y, rng() % 4 ? int(rng() % 256) : 0);
  PALETTE pal;
  test_palette(pal);
  temp_dir dir;
  ASSERT_EQ(save_pcx((dir / "library.pcx").c_str(), s.get(), pal), 0);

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
