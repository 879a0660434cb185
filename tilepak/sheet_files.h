// The sheets beside a table, each read the first time a row names it, so a
// sheet that no row uses costs nothing, whatever its file holds.
#pragma once

#include <array>
#include <string>

#include "compile_table.h"
#include "pcx_io.h"
#include "table_path.h"

class sheet_files : public sheet_source {
 public:
  explicit sheet_files(const table_path& path);
  sheet_lookup sheet(int kind) override;

 private:
  struct entry {
    bool tried = false;
    std::string name;
    loaded_image image;
  };
  std::array<entry, sheet_kinds> sheets_;
};

// The table error's text for a sheet that did not load.
std::string sheet_problem(const std::string& name, const loaded_image& image);
