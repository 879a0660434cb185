// The sheets beside a table, each read the first time a row names it, so a
// sheet that no row uses costs nothing, whatever its file holds. A sheet is
// <prefix><base>-<code>.pcx, or .png when there is no .pcx; both at once
// is refused, since nothing tells which one was edited.
#pragma once

#include <array>
#include <string>

#include "compile_table.h"
#include "image_file.h"
#include "table_path.h"

class sheet_files : public sheet_source {
 public:
  explicit sheet_files(const table_path& path);
  sheet_lookup sheet(int kind) override;

 private:
  struct entry {
    bool tried = false;
    std::string pcx_name, png_name;
    std::string name;  // the one read
    loaded_image image;
    std::string problem;
  };
  static void load(entry& e);
  std::array<entry, sheet_kinds> sheets_;
};

// The table error's text for a sheet that did not load.
std::string sheet_problem(const std::string& name, const loaded_image& image);
