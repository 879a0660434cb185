/*
 * Reads a regular file's first max_bytes into out with one fread, sized from the size
 * open_input_file reported.
 */
#include "file_system.h"

#include <algorithm>

input_fault read_input_file(const std::string& path, std::vector<uint8_t>& out,
                            int64_t max_bytes) {
  out.clear();
  int64_t size;
  input_fault fault;
  stdio_file f = open_input_file(path, size, fault);
  if (!f) return fault;
  const size_t n = size_t(std::min(size, max_bytes));
  out.reserve(n);
  prefault(out.data(), n);
  out.resize(n);
  // Shrinks out to what fread delivered, in case the file got shorter after it was opened.
  out.resize(std::fread(out.data(), 1, out.size(), f.get()));
  return std::ferror(f.get()) ? input_fault::cannot_read : input_fault::none;
}
