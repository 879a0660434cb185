/*
 * Tests that palette bytes become 6-bit colours, and that palette files are read from their start,
 * with short ones padded with zeros.
 */
#include "palette.h"

#include <gtest/gtest.h>

#include "run.h"

TEST(Palette, ScalesAndGreysColourZero) {
  uint8_t bytes[palette_file_size] = {0x10, 0x20, 0x30, 0x10, 0x20, 0x30,
                                      255,  254,  253,  252,  0,    3};
  palette6 pal;
  palette_from_bytes(bytes, sizeof bytes, pal);
  EXPECT_EQ(pal[0].r, 24);
  EXPECT_EQ(pal[0].g, 24);
  EXPECT_EQ(pal[0].b, 24);
  // Each entry's bytes run blue, green, red, and each is shifted right by 2: entry 1's 0x30 (48)
  // gives red 12.
  EXPECT_EQ(pal[1].r, 12);
  EXPECT_EQ(pal[1].g, 8);
  EXPECT_EQ(pal[1].b, 4);
  EXPECT_EQ(pal[2].b, 63);
  EXPECT_EQ(pal[2].g, 63);
  EXPECT_EQ(pal[2].r, 63);
  EXPECT_EQ(pal[3].b, 63);
  EXPECT_EQ(pal[3].g, 0);
  EXPECT_EQ(pal[3].r, 0);
}

TEST(Palette, ReadsTheFirst768BytesAndPadsShortFiles) {
  temp_dir dir;
  std::string bytes(800, '\x80');
  write_file(dir / "long.dat", bytes);
  write_file(dir / "short.dat", std::string(5, '\x80'));
  palette6 pal;
  ASSERT_TRUE(read_palette_file(dir / "long.dat", pal));
  EXPECT_EQ(pal[255].r, 32);
  ASSERT_TRUE(read_palette_file(dir / "short.dat", pal));
  EXPECT_EQ(pal[1].b, 32);
  EXPECT_EQ(pal[1].g, 32);
  // Five bytes fill entry 0 and entry 1's blue and green, so its red stays 0.
  EXPECT_EQ(pal[1].r, 0);
  EXPECT_EQ(pal[255].r, 0);
  EXPECT_FALSE(read_palette_file(dir / "missing.dat", pal));
}
