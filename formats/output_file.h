// An output file written under a temporary name beside its final name and
// renamed into place only once complete and flushed without error. Until
// then the final name keeps whatever it held; a file not committed is removed.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "stdio_file.h"

class output_file {
 public:
  explicit output_file(std::string final_path);
  ~output_file();
  output_file(const output_file&) = delete;
  output_file& operator=(const output_file&) = delete;

  // Creates the temporary file; false if it cannot be created.
  bool open();
  // Appends at the end.
  bool write(const void* bytes, size_t n);
  // Overwrites earlier bytes, then goes back to the end.
  bool write_at(int64_t pos, const void* bytes, size_t n);
  // Flushes and closes the temporary file; false if any write failed.
  bool finish();
  // Finishes, then renames to the final name; false on any failure.
  bool commit();

  const std::string& path() const { return final_path_; }

 private:
  void discard();

  std::string final_path_;
  std::string temp_path_;
  stdio_file stream_;
  bool failed_ = false;
};
