// The sheets beside a table, each read the first time a row names it, so a
// sheet that no row uses costs nothing, whatever its file holds. A sheet is
// <prefix><base>-<code>.pcx, or .png when there is no .pcx; both at once
// is refused, since nothing tells which one was edited.
//
// With the game palette, a sheet's pixels are read by the colours they
// show, and on request a colour it lacks moves to the nearest entry.
// Without it their indices are taken as stored, unless that is certainly
// wrong: a PNG whose transparency disagrees with its indices, or two sheets
// that show one index in two colours.
#pragma once

#include <array>
#include <optional>
#include <string>

#include "compile_table.h"
#include "image_file.h"
#include "sheet_colours.h"
#include "sheet_mapping.h"
#include "table_path.h"

class sheet_files : public sheet_source {
 public:
  // `game` may be null: no palette, and then no nearest colour either.
  // Dithering spreads error within the blocks the rows place.
  sheet_files(const table_path& path, const game_palette* game,
              nearest_colour* nearest = nullptr, bool dither = false);
  sheet_lookup sheet(int kind) override;
  void rows_read(const std::vector<block_row>& rows) override;

 private:
  struct entry {
    bool tried = false;
    std::string pcx_name, png_name;
    std::string name;  // the one read
    loaded_image image;
    std::string problem;
    sheet_palette palette;
    std::optional<used_entries> used;  // worked out when needed
  };
  void load(entry& e);
  void read_by_index(entry& e, const byte_buffer& file, const palette6 pal,
                     const png_colours& colours);
  std::string compare_with_earlier_sheets(entry& e);
  std::array<entry, sheet_kinds> sheets_;
  const game_palette* game_;
  nearest_colour* nearest_;
  bool dither_;
  std::array<std::vector<block_place>, sheet_kinds> blocks_;
};
