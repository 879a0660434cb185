/*
 * Reads a whole file or stream into a byte vector; a stdio_file closes the opened stream.
 */
#include "stdio_file.h"

#include <sys/stat.h>

bool read_whole_stream(std::FILE* f, std::vector<unsigned char>& out) {
  out.clear();
  struct stat st;
  if (fstat(fileno(f), &st) != 0 || S_ISDIR(st.st_mode)) return false;
  if (S_ISREG(st.st_mode) && st.st_size > 0) {
    out.resize(size_t(st.st_size));
    out.resize(std::fread(out.data(), 1, out.size(), f));
  }
  unsigned char chunk[65536];  // whatever a pipe or a growing file still holds
  size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, f)) > 0)
    out.insert(out.end(), chunk, chunk + got);
  // True at end of input, and false for a directory, a failed fstat or a read error.
  return !std::ferror(f);
}

bool read_whole_file(const std::string& path, std::vector<unsigned char>& out) {
  stdio_file f(std::fopen(path.c_str(), "rb"));
  return f && read_whole_stream(f.get(), out);
}
