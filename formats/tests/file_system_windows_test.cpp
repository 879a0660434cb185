// The file seam on Windows: what stands in for FIFOs and devices here, files
// that can't be replaced, offsets past what a long holds, and names outside
// ASCII.
#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <winioctl.h>

#include <gtest/gtest.h>

#include "file_system.h"
#include "input_cases.h"
#include "output_file.h"
#include "run.h"
#include "run_windows.h"

namespace {

bool commit_file(const std::string& path, const std::string& bytes) {
  output_file f(path);
  return f.open() && f.write(bytes.data(), bytes.size()) && f.commit();
}

struct handle_owner {
  HANDLE h;
  ~handle_owner() {
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  }
};

}  // namespace

// Only regular files on a disk are inputs: a device or a pipe may never end.
TEST(ReadInputFile, TakesRegularFilesOnly) {
  const std::string pipe_name =
      "\\\\.\\pipe\\tilekit-test-" + std::to_string(GetCurrentProcessId());
  handle_owner pipe{CreateNamedPipeA(pipe_name.c_str(), PIPE_ACCESS_OUTBOUND,
                                     PIPE_TYPE_BYTE | PIPE_WAIT, 1, 4096, 4096, 0, nullptr)};
  ASSERT_NE(pipe.h, INVALID_HANDLE_VALUE);
  expect_input_faults({{"NUL", input_fault::not_regular},
                       {pipe_name, input_fault::not_regular}});
}

// rename() refuses to replace a file here; the second run must not fail.
TEST(OutputFile, ReplacesAnExistingFileAgainAndAgain) {
  temp_dir dir;
  for (const char* bytes : {"first", "second", "third"}) {
    ASSERT_TRUE(commit_file(dir / "out.bin", bytes));
    EXPECT_EQ(read_file(dir / "out.bin"), bytes);
  }
  EXPECT_EQ(list_dir(dir.path()), std::vector<std::string>{"out.bin"});
}

// A read-only file, or one that another program holds open without letting
// it be replaced, stays as it was, and nothing is left beside it.
TEST(OutputFile, FileThatCannotBeReplacedIsKept) {
  temp_dir dir;
  write_file(dir / "read-only.bin", "old");
  ASSERT_TRUE(SetFileAttributesA((dir / "read-only.bin").c_str(), FILE_ATTRIBUTE_READONLY));
  EXPECT_FALSE(commit_file(dir / "read-only.bin", "new"));
  EXPECT_EQ(read_file(dir / "read-only.bin"), "old");

  write_file(dir / "held.bin", "old");
  {
    handle_owner held{CreateFileA((dir / "held.bin").c_str(), GENERIC_READ, FILE_SHARE_READ,
                                  nullptr, OPEN_EXISTING, 0, nullptr)};
    ASSERT_NE(held.h, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(commit_file(dir / "held.bin", "new"));
  }
  EXPECT_EQ(read_file(dir / "held.bin"), "old");
  EXPECT_EQ(list_dir(dir.path()), (std::vector<std::string>{"held.bin", "read-only.bin"}));
}

// A long is 32 bits here; offsets and sizes are not.
TEST(FileSystem, OffsetsAndSizesPastFourGigabytes) {
  temp_dir dir;
  const std::string path = dir / "big.bin";
  const HANDLE h = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                               CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  DWORD ignored;
  // Sparse where the file system can, so that the gap costs no disk.
  DeviceIoControl(h, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &ignored, nullptr);
  stdio_file f(_fdopen(_open_osfhandle(intptr_t(h), _O_RDWR | _O_BINARY), "r+b"));
  ASSERT_TRUE(f);
  const int64_t offset = (int64_t(5) << 30) + 7;
  ASSERT_TRUE(seek_file(f.get(), offset));
  ASSERT_EQ(std::fputc('x', f.get()), 'x');
  ASSERT_TRUE(seek_file(f.get(), 3));
  EXPECT_EQ(_ftelli64(f.get()), 3);
  ASSERT_TRUE(seek_file_end(f.get()));
  EXPECT_EQ(_ftelli64(f.get()), offset + 1);
  f.reset();

  int64_t size = 0;
  input_fault fault;
  stdio_file in = open_input_file(path, size, fault);
  ASSERT_TRUE(in);
  EXPECT_EQ(size, offset + 1);
}

// Names come in the ANSI code page; the file on disk must carry the same
// characters, not their bytes.
TEST(FileSystem, NamesOutsideAscii) {
  const std::string name = ansi(L"caf\u00e9");
  if (name.empty()) GTEST_SKIP() << "no \u00e9 in this code page";
  temp_dir dir;
  ASSERT_TRUE(commit_file(dir / (name + ".bin"), "bytes"));
  EXPECT_NE(GetFileAttributesW((wide(dir.path()) + L"\\caf\u00e9.bin").c_str()),
            INVALID_FILE_ATTRIBUTES);
  std::vector<uint8_t> bytes;
  ASSERT_EQ(read_input_file(dir / (name + ".bin"), bytes), input_fault::none);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "bytes");
}

// The attributes a new file would lack come back after a replacement.
TEST(FileSystem, HiddenFileStaysHidden) {
  temp_dir dir;
  const std::string path = dir / "x.pcx";
  write_file(path, "old");
  ASSERT_TRUE(SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_HIDDEN));
  const file_mode mode = mode_of(path);
  ASSERT_TRUE(commit_file(path, "new"));
  set_mode(path, mode);
  EXPECT_TRUE(GetFileAttributesA(path.c_str()) & FILE_ATTRIBUTE_HIDDEN);
  EXPECT_EQ(read_file(path), "new");
}
