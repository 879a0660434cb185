// tilerip run as a user runs it, in a directory of its own, and the small
// inputs its tests give it.
#pragma once

#include <string>
#include <vector>

#include "dt1_fixture.h"
#include "fixtures.h"

inline const std::string banner =
    "tilerip 1.0 : a dt1 to pcx sheets + table\n"
    "=========================================\n";

inline run_result tilerip(const temp_dir& dir, std::vector<std::string> args,
                          const run_options& options = {}) {
  return run_program(TILERIP_PATH, args, dir.path(), options);
}

inline void write_palette(const std::string& path) {
  std::string bytes(768, '\0');
  for (int i = 0; i < 768; ++i) bytes[size_t(i)] = char(i * 7);
  write_file(path, bytes);
}

inline byte_buffer small_dt1() {
  fixture_block fl = floor_block(), up = wall_block(-64);
  fl.subtiles.push_back(subtile(64, 0, format_raw_diamond, byte_buffer(256, 6)));
  up.subtiles.push_back(subtile(0, -32, format_rle_wall, {0, 2, 9, 9}));
  return make_dt1({fl, up, fl});
}
