/*
 * Splits a table path into a directory prefix and an extension-free base, then names the sheets
 * and the output after them. For example, "maps\act1.ini" gives prefix "maps\" and base "act1", so
 * its "wu" sheet is "maps\act1-wu.pcx" and its output is "NEW_act1.dt1".
 */
#include "table_path.h"

table_path split_table_path(const std::string& path) {
  const size_t separator = path.find_last_of("/\\:");
  const size_t name_start = separator == std::string::npos ? 0 : separator + 1;
  size_t dot = path.find_last_of('.');
  // A dot in a directory name is no extension.
  if (dot == std::string::npos || dot < name_start) dot = path.size();
  return {path.substr(0, name_start),
          path.substr(name_start, dot - name_start)};
}

std::string output_name(const table_path& path) {
  return "NEW_" + path.base + ".dt1";
}

std::string sheet_name(const table_path& path, const char* code,
                       const char* extension) {
  return path.prefix + path.base + "-" + code + extension;
}
