// tilepak run as a user runs it, in a directory of its own, and the tables
// and sheets its tests give it.
#pragma once

#include <string>
#include <vector>

#include "fixtures.h"

inline const std::string banner =
    "tilepak 1.0 : pcx sheets + table to a dt1\n"
    "=========================================\n";

inline run_result tilepak(const temp_dir& dir, std::vector<std::string> args,
                          const run_options& options = {}) {
  return run_program(TILEPAK_PATH, args, dir.path(), options);
}

// A small table of every kind, with its sheets, under dir/<sub>.
inline void make_tileset(const temp_dir& dir, const std::string& stem) {
  bitmap_ptr fa = filled_sheet(160, 80), fs = filled_sheet(320, 80);
  bitmap_ptr wu = filled_sheet(160, 96), wd = filled_sheet(160, 160);
  fill_rect(fa.get(), 60, 30, 100, 50, 3);
  fill_rect(fs.get(), 0, 0, 319, 79, 8);
  fill_rect(wu.get(), 10, 20, 150, 95, 4);
  fill_rect(wd.get(), 0, 130, 60, 159, 5);
  write_pcx(dir / (stem + "-fa.pcx"), fa.get());
  write_pcx(dir / (stem + "-fs.pcx"), fs.get());
  write_pcx(dir / (stem + "-wu.pcx"), wu.get());
  write_pcx(dir / (stem + "-wd.pcx"), wd.get());
  write_file(dir / (stem + ".ini"),
             table_text_of({table_row(0, "fa"), table_row(1, "fs"),
                            table_row(2, "fs", 160), table_row(3, "wu"),
                            table_row(4, "wd")}));
}
