// Inputs on POSIX, where FIFOs and device links can stand in a folder.
#include "file_system.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "input_cases.h"
#include "run.h"

// Only regular files are inputs: a device never ends and a FIFO would wait
// for a writer. None of these may block or grow.
TEST(ReadInputFile, TakesRegularFilesOnly) {
  temp_dir dir;
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
  ASSERT_EQ(symlink("/dev/zero", (dir / "zero").c_str()), 0);
  expect_input_faults({{dir / "fifo", input_fault::not_regular},
                       {dir / "zero", input_fault::not_regular},
                       {"/dev/null", input_fault::not_regular}});
}
