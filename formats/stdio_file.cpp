#include "stdio_file.h"

bool read_whole_stream(std::FILE* f, std::vector<unsigned char>& out) {
  out.clear();
  long size = 0;
  if (std::fseek(f, 0, SEEK_END) == 0) {
    size = std::ftell(f);
    std::rewind(f);
  }
  if (size > 0) {
    out.resize(size_t(size));
    out.resize(std::fread(out.data(), 1, out.size(), f));
  }
  unsigned char chunk[65536];  // whatever a pipe or a growing file still holds
  size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, f)) > 0)
    out.insert(out.end(), chunk, chunk + got);
  return !std::ferror(f);
}

bool read_whole_file(const std::string& path, std::vector<unsigned char>& out) {
  stdio_file f(std::fopen(path.c_str(), "rb"));
  return f && read_whole_stream(f.get(), out);
}
