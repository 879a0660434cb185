// Sorting loaded blocks onto their sheets, the block table, and the sheets.
//
// Every block gets a slot 160 pixels wide on the sheet of its kind: floors in
// rows of five slots, 80 pixels apart; walls side by side in one row, the
// sheet as tall as its tallest wall needs. Upper walls stand on the sheet's
// bottom edge; lower walls hang from y 96.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "block_table.h"
#include "dt1_loader.h"
#include "output_name.h"
#include "pcx_io.h"

constexpr int slot_width = 160;
constexpr int floor_band_height = 80;
constexpr int floor_sheet_width = 5 * slot_width;
constexpr int lower_wall_origin_y = 96;
constexpr int64_t max_walls_per_sheet = max_pcx_side / slot_width;

struct sheet_plan {
  const char* code = "";
  int64_t next_x = 0;        // 160 per block placed so far
  int64_t sheet_height = 0;  // the tallest height a block of it needs
};

struct sheet_size {
  int64_t width = 0, height = 0;
};

std::string table_name_of(const std::string& output_name);
std::string sheet_name_of(const std::string& output_name, int kind,
                          const char* extension = ".pcx");

void classify_block(loaded_block& block);
// The sheet height a block needs.
int64_t needed_height(const loaded_block& block);
sheet_size size_of_sheet(const sheet_plan& plan, int kind);

struct extraction {
  const char* sheet_extension = ".pcx";  // ".png" for PNG sheets
  std::array<sheet_plan, sheet_kinds> plans;
  std::string table;                             // the block table's text
  std::array<bitmap_ptr, sheet_kinds> sheets;    // null: no block of the kind
};

// Classifies every block and sizes the sheets in out.plans.
void plan_sheets(tile_set& set, extraction& out);

// The table row of a placed block, numbered `index`.
block_row table_row_of(const loaded_block& block, int32_t index);

// Classifies and places every block and writes the table's text. Throws
// fatal_error when a sheet would be larger than a PCX file holds or than a
// bitmap can hold.
void place_blocks(tile_set& set, const std::string& output_name,
                  extraction& out);

// The sheet of one kind with its blocks drawn, null when no block has that
// kind. Throws fatal_error when it cannot be allocated. One sheet at a time
// keeps the memory of a run to the file and its largest sheet.
bitmap_ptr draw_sheet(const tile_set& set, const extraction& placed,
                      const std::string& output_name, int kind);

// Both, with every sheet kept in out.sheets.
void extract(tile_set& set, const std::string& output_name, extraction& out);
