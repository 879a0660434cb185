// Inputs on POSIX, where FIFOs and device links can stand in a folder.
#include "file_system.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "run.h"

// Only regular files are inputs: a device never ends and a FIFO would wait
// for a writer. None of these may block or grow.
TEST(ReadInputFile, TakesRegularFilesOnly) {
  temp_dir dir;
  write_file(dir / "f", "abcdef");
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
  ASSERT_EQ(symlink("/dev/zero", (dir / "zero").c_str()), 0);
  const struct {
    std::string path;
    input_fault fault;
  } cases[] = {
      {dir / "f", input_fault::none},
      {dir / "missing", input_fault::cannot_open},
      {dir.path(), input_fault::not_regular},
      {dir / "fifo", input_fault::not_regular},
      {dir / "zero", input_fault::not_regular},
      {"/dev/null", input_fault::not_regular},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> bytes{1, 2, 3};
    EXPECT_EQ(read_input_file(c.path, bytes), c.fault) << c.path;
    if (c.fault != input_fault::none) {
      EXPECT_TRUE(bytes.empty()) << c.path;
    }
  }
  std::vector<uint8_t> bytes;
  ASSERT_EQ(read_input_file(dir / "f", bytes), input_fault::none);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "abcdef");
  ASSERT_EQ(read_input_file(dir / "f", bytes, 4), input_fault::none);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "abcd");
}
