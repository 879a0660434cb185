#pragma once

#include <string>

// A table path split into the directory prefix (up to and including its last
// '/', '\' or ':') and the base name (the file name without its extension),
// which the sheets and the output are named after.
struct table_path {
  std::string prefix;
  std::string base;
};

table_path split_table_path(const std::string& path);

// "NEW_<base>.dt1", in the current directory.
std::string output_name(const table_path& path);
// "<prefix><base>-<code>.pcx", or another extension.
std::string sheet_name(const table_path& path, const char* code,
                       const char* extension = ".pcx");
