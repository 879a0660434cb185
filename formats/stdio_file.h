// Owners for C streams, and whole-file reading.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

struct stdio_file_closer {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using stdio_file = std::unique_ptr<std::FILE, stdio_file_closer>;

// Reads a whole file; false when it cannot be opened or read.
bool read_whole_file(const std::string& path, std::vector<unsigned char>& out);
bool read_whole_stream(std::FILE* f, std::vector<unsigned char>& out);
