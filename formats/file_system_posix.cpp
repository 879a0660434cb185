/*
 * Carries out the file calls on POSIX systems. Inputs are opened without blocking, checked to be
 * regular, then switched back to blocking for the stdio reads, and each successful open is
 * counted. Temporary files get the mode a plain create would give them, and replacing a file
 * relies on rename.
 */
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstdlib>

#include "file_system.h"

namespace {

// Incremented only by successful open_input_file calls.
int64_t inputs_opened = 0;

}  // namespace

int64_t input_files_opened() { return inputs_opened; }

stdio_file open_input_file(const std::string& path, int64_t& size,
                           input_fault& fault) {
  size = 0;
  // Non-blocking, so that opening a FIFO does not wait for a writer.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    fault = input_fault::cannot_open;
    return nullptr;
  }
  struct stat st;
  // A failed fstat is reported as not_regular too.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    fault = input_fault::not_regular;
    return nullptr;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  // O_NONBLOCK was cleared just before this, so the stdio reads block normally.
  stdio_file f(::fdopen(fd, "rb"));
  if (!f) {
    ::close(fd);
    fault = input_fault::cannot_open;
    return nullptr;
  }
  size = int64_t(st.st_size);
  fault = input_fault::none;
  ++inputs_opened;
  return f;
}

void prefault(void* bytes, size_t n) {
#ifdef MADV_POPULATE_WRITE
  // Only whole pages, and only where it pays for its call.
  const uintptr_t page = uintptr_t(::sysconf(_SC_PAGESIZE));
  // from rounds the start up to a page boundary and to rounds the end down: with 4096-byte pages,
  // bytes at 0x1010 and n = 0x200000 give the range 0x2000 to 0x201000.
  const uintptr_t from = (uintptr_t(bytes) + page - 1) / page * page;
  const uintptr_t to = (uintptr_t(bytes) + n) / page * page;
  if (n >= (size_t(1) << 20) && to > from)
    ::madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
#else
  (void)bytes;
  (void)n;
#endif
}

bool path_exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

stdio_file create_temp_file(const std::string& final_path, std::string& temp_path) {
  std::string pattern = final_path + ".tmp-XXXXXX";
  // mkstemp replaces the six X's with a unique name and creates the file, writing that name back
  // into pattern.
  const int fd = ::mkstemp(pattern.data());
  if (fd < 0) return nullptr;
  // mkstemp makes the file private; give it the mode a plain create would.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(fd, 0666 & ~mask);
  stdio_file f(::fdopen(fd, "wb"));
  if (!f) {
    ::close(fd);
    ::unlink(pattern.c_str());
    return nullptr;
  }
  temp_path = pattern;
  return f;
}

bool replace_file(const std::string& from, const std::string& to) {
  return std::rename(from.c_str(), to.c_str()) == 0;
}

void remove_file(const std::string& path) { ::unlink(path.c_str()); }

bool seek_file(std::FILE* f, int64_t pos) {
  return ::fseeko(f, off_t(pos), SEEK_SET) == 0;
}

bool seek_file_end(std::FILE* f) { return ::fseeko(f, 0, SEEK_END) == 0; }

file_mode mode_of(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return {};
  // 07777 keeps the permission, set-id and sticky bits and drops the file type.
  return {true, uint32_t(st.st_mode & 07777)};
}

void set_mode(const std::string& path, const file_mode& mode) {
  if (mode.known) ::chmod(path.c_str(), mode_t(mode.bits));
}

// With SIGXFSZ ignored, a write past the limit fails with EFBIG.
void report_oversized_writes() { std::signal(SIGXFSZ, SIG_IGN); }
