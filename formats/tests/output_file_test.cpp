/*
 * Tests output_file, which keeps writes away from the target path until commit. While it is open,
 * a second entry sits beside the target. Destroying it without commit leaves the old contents and
 * no extra entry. After a failed open, every later call fails. read_input_file is checked for its
 * faults and for its length cap.
 */
#include "output_file.h"

#include <gtest/gtest.h>

#include "file_system.h"
#include "input_cases.h"
#include "run.h"

TEST(OutputFile, AppearsOnlyWhenCommitted) {
  temp_dir dir;
  write_file(dir / "out.bin", "old");
  {
    output_file f(dir / "out.bin");
    ASSERT_TRUE(f.open());
    ASSERT_TRUE(f.write("new data", 8));
    EXPECT_EQ(read_file(dir / "out.bin"), "old");
    EXPECT_EQ(list_dir(dir.path()).size(), 2u);
  }
  EXPECT_EQ(read_file(dir / "out.bin"), "old");
  EXPECT_EQ(list_dir(dir.path()), std::vector<std::string>{"out.bin"});

  output_file f(dir / "out.bin");
  ASSERT_TRUE(f.open());
  ASSERT_TRUE(f.write("0123456789", 10));
  ASSERT_TRUE(f.write_at(2, "ab", 2));
  // write carries on from the end of the data, not from where write_at stopped, so "!" lands after
  // byte 9.
  ASSERT_TRUE(f.write("!", 1));
  ASSERT_TRUE(f.commit());
  EXPECT_EQ(read_file(dir / "out.bin"), "01ab456789!");
  EXPECT_EQ(list_dir(dir.path()), std::vector<std::string>{"out.bin"});
}

TEST(OutputFile, FailsWhereItCannotCreate) {
  temp_dir dir;
  output_file f(dir / "no/such/dir/out.bin");
  EXPECT_FALSE(f.open());
  EXPECT_FALSE(f.write("x", 1));
  EXPECT_FALSE(f.commit());
}

TEST(ReadInputFile, RegularFilesWholeOrTheirStart) {
  temp_dir dir;
  write_file(dir / "f", "abcdef");
  expect_input_faults({{dir / "f", input_fault::none},
                       {dir / "missing", input_fault::cannot_open},
                       {dir.path(), input_fault::not_regular}});
  std::vector<uint8_t> bytes;
  ASSERT_EQ(read_input_file(dir / "f", bytes), input_fault::none);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "abcdef");
  // A limit of 4 keeps only the first 4 bytes of the file.
  ASSERT_EQ(read_input_file(dir / "f", bytes, 4), input_fault::none);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "abcd");
}
