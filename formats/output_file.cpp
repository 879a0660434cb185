/*
 * Writes go to a temporary file that open creates. The first failure sets failed_, and after that
 * every write refuses and commit can only fail. Clearing temp_path_ after the rename keeps the
 * destructor's discard from removing anything.
 */
#include "output_file.h"

#include <utility>

#include "file_system.h"

output_file::output_file(std::string final_path)
    : final_path_(std::move(final_path)) {}

output_file::~output_file() { discard(); }

void output_file::discard() {
  stream_.reset();
  if (!temp_path_.empty()) remove_file(temp_path_);
  temp_path_.clear();
}

bool output_file::open() {
  // Reopening removes any earlier temporary file first.
  discard();
  stream_ = create_temp_file(final_path_, temp_path_);
  failed_ = false;
  return stream_ != nullptr;
}

bool output_file::write(const void* bytes, size_t n) {
  if (!stream_ || failed_) return false;
  if (n > 0 && std::fwrite(bytes, 1, n, stream_.get()) != n) failed_ = true;
  return !failed_;
}

bool output_file::write_at(int64_t pos, const void* bytes, size_t n) {
  if (!stream_ || failed_) return false;
  if (!seek_file(stream_.get(), pos)) failed_ = true;
  if (!failed_ && n > 0 && std::fwrite(bytes, 1, n, stream_.get()) != n)
    failed_ = true;
  if (!failed_ && !seek_file_end(stream_.get())) failed_ = true;
  return !failed_;
}

bool output_file::finish() {
  // Already closed: this succeeds only after a successful open with no failure since.
  if (!stream_) return !failed_ && !temp_path_.empty();
  const bool flushed = std::fflush(stream_.get()) == 0;
  // The stream is released before closing so that its holder never closes it a second time.
  const bool closed = std::fclose(stream_.release()) == 0;
  if (!flushed || !closed) failed_ = true;
  return !failed_;
}

bool output_file::commit() {
  if (!finish() || !replace_file(temp_path_, final_path_)) {
    failed_ = true;
    return false;
  }
  temp_path_.clear();
  return true;
}
