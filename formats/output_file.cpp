#include "output_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <utility>
#include <vector>

output_file::output_file(std::string final_path)
    : final_path_(std::move(final_path)) {}

output_file::~output_file() { discard(); }

void output_file::discard() {
  if (stream_) std::fclose(stream_);
  stream_ = nullptr;
  if (!temp_path_.empty()) ::unlink(temp_path_.c_str());
  temp_path_.clear();
}

bool output_file::open() {
  discard();
  std::string name = final_path_ + ".tmp-XXXXXX";
  std::vector<char> pattern(name.begin(), name.end());
  pattern.push_back('\0');
  const int fd = ::mkstemp(pattern.data());
  if (fd < 0) return false;
  temp_path_ = pattern.data();
  // mkstemp makes the file private; give it the mode a plain create would.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(fd, 0666 & ~mask);
  stream_ = ::fdopen(fd, "wb");
  if (!stream_) {
    ::close(fd);
    discard();
    return false;
  }
  failed_ = false;
  return true;
}

bool output_file::write(const void* bytes, size_t n) {
  if (!stream_ || failed_) return false;
  if (n > 0 && std::fwrite(bytes, 1, n, stream_) != n) failed_ = true;
  return !failed_;
}

bool output_file::write_at(int64_t pos, const void* bytes, size_t n) {
  if (!stream_ || failed_) return false;
  if (std::fseek(stream_, long(pos), SEEK_SET) != 0) failed_ = true;
  if (!failed_ && n > 0 && std::fwrite(bytes, 1, n, stream_) != n)
    failed_ = true;
  if (!failed_ && std::fseek(stream_, 0, SEEK_END) != 0) failed_ = true;
  return !failed_;
}

bool output_file::finish() {
  if (!stream_) return !failed_ && !temp_path_.empty();
  const bool flushed = std::fflush(stream_) == 0;
  const bool closed = std::fclose(stream_) == 0;
  stream_ = nullptr;
  if (!flushed || !closed) failed_ = true;
  return !failed_;
}

bool output_file::commit() {
  if (!finish() || std::rename(temp_path_.c_str(), final_path_.c_str()) != 0) {
    failed_ = true;
    return false;
  }
  temp_path_.clear();
  return true;
}
