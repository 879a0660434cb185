// The page's editor keeps a table as numbers: each row its 38 columns in
// the table's order, pcx_file as the index of its sheet code. Text goes in
// and out only through the builder's reader and the extractor's printer,
// so the page never reads or writes the table format itself.
//
// Rows cross to the page as JSON and come back as a binary file of
// little-endian int32s, 38 a row: no JSON reader is needed here.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "block_table.h"
#include "tile_set.h"

constexpr int row_values = table_columns;
constexpr int pcx_file_column = 1;
constexpr int orientation_column = 8, main_index_column = 9, sub_index_column = 10;

// {"codes": ["fa", "fs", "wu", "wd"], "rows": [[0, 1, 0, 0, 3, ...], ...]}
// with the unknown column as its unsigned value. Throws fatal_error, with
// tilepak's message, for a table it would refuse, or for a sheet code the
// page cannot hold as a number.
std::string rows_json(std::string_view text, const std::string& table_name);

// The same for the rows of a set tilerip placed, read from its blocks;
// "null" for a set of no blocks, a table tilepak would refuse.
std::string rows_json_of(const tile_set& placed);

// The table's text for rows of row_values int32s, as tilerip prints it.
// Throws std::invalid_argument for a size that is not whole rows or a
// sheet code index out of range.
std::string table_text_of(const std::vector<int32_t>& values);

// The rows' fields in the headers of the set's blocks, row i in block i,
// as tilepak writes a table's fields into the blocks it packs. Throws
// std::invalid_argument unless there is a row for every block.
void apply_rows(const std::vector<int32_t>& values, tile_set& set);

// Each row's sheet kind as tilerip gives it from its fields (direction,
// orientation and animated), whatever its pcx_file says.
std::vector<int> kinds_of_rows(const std::vector<int32_t>& values);

// Where a sheet that replaces a ripped one of `kind`, width x height
// pixels, leaves out a slot its blocks need, as "block N's slot, W x H at
// (X, Y), lies outside the sheet, which is width x height", or "" when it
// holds them all. A floor's slot is its 160 x 80 box; a wall's its
// 160-pixel column from pcx_y to the foot of the ripped sheet,
// ripped_height high. tilepak reads a point outside a sheet as colour 255,
// on purpose; the page would pack it without a word.
std::string slot_outside(const std::vector<int32_t>& values, int kind, int64_t width,
                         int64_t height, int64_t ripped_height);

// The blocks of `after` whose bytes differ from block i of `before`: the
// header but for where its sub-tiles lie, and the sub-tile area. Blocks
// that only `after` has count as changed.
std::vector<int32_t> changed_blocks(const std::vector<uint8_t>& before,
                                    const std::vector<uint8_t>& after);

// The rows whose orientation, main_index and sub_index match the page's
// Find text (see read_find_text), as JSON {"blocks": [row, ...]}, or
// {"error": "<why the text is refused>"}.
std::string found_rows_json(const std::vector<int32_t>& values, std::string_view find_text);
