// An owner for C streams.
#pragma once

#include <cstdio>
#include <memory>

struct stdio_file_closer {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using stdio_file = std::unique_ptr<std::FILE, stdio_file_closer>;
