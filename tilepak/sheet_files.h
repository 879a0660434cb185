// The sheets beside a table, each read the first time a row names it, so a
// sheet that no row uses costs nothing, whatever its file holds. A sheet is
// <prefix><base>-<code>.pcx, or .png when there is no .pcx; both at once
// is refused, since nothing tells which one was edited.
//
// With the game palette, a sheet's pixels are read by the colours they
// show. Without it their indices are taken as stored, unless that is
// certainly wrong: a PNG whose transparency disagrees with its indices, or
// two sheets that show one index in two colours.
#pragma once

#include <array>
#include <optional>
#include <string>

#include "compile_table.h"
#include "image_file.h"
#include "sheet_colours.h"
#include "table_path.h"

class sheet_files : public sheet_source {
 public:
  // `game` may be null: no palette.
  sheet_files(const table_path& path, const game_palette* game);
  sheet_lookup sheet(int kind) override;

 private:
  struct entry {
    bool tried = false;
    std::string pcx_name, png_name;
    std::string name;  // the one read
    loaded_image image;
    std::string problem;
  };
  void load(entry& e);
  void read_colours(entry& e, const byte_buffer& file, const PALETTE pal,
                    const png_colours& colours);
  void read_truecolour(entry& e, const byte_buffer& file);
  std::string compare_with_earlier_sheets(const entry& e, const sheet_palette& p);
  std::array<entry, sheet_kinds> sheets_;
  const game_palette* game_;
  // Without a palette: the colour each index showed in the sheets read so
  // far, at 6 bits, and 8 when it came from a PNG.
  struct shown_colour {
    std::string sheet;
    rgb six{}, eight{};
    bool pcx = false;
  };
  std::array<std::optional<shown_colour>, 256> shown_;
};

// The table error's text for a sheet that did not load.
std::string sheet_problem(const std::string& name, const loaded_image& image);
