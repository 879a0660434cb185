// The block table: the editable text form of a DT1 file's block headers.
//
// A heading line of 38 column names, then one line of 38 values per block,
// printed as
//   %li %s %i %i %li %i %i %i %li %li %li %li 0x%08lX %i x 25   (tab-separated)
// and read with the same conversions, any white space separating values:
// line breaks carry no meaning. The 25 flag columns "11" to "55" carry the
// sub-tile flag bytes with their rows reversed (see flag_byte_of_column).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

constexpr int table_columns = 38;
constexpr int flag_count = 25;

constexpr std::array<const char*, table_columns> column_names = {
    "block",     "pcx_file",    "pcx_x",     "pcx_y",        "direction",
    "roof_y",    "tile_sound",  "animated",  "orientation",  "main_index",
    "sub_index", "frame_rarity", "unknown",  "11", "12", "13", "14", "15",
    "21", "22", "23", "24", "25", "31", "32", "33", "34", "35",
    "41", "42", "43", "44", "45", "51", "52", "53", "54", "55",
};

constexpr const char* table_heading_line =
    "*block\tpcx_file\tpcx_x\tpcx_y\tdirection\troof_y\ttile_sound\tanimated\t"
    "orientation\tmain_index\tsub_index\tframe_rarity\tunknown\t"
    "11\t12\t13\t14\t15\t21\t22\t23\t24\t25\t31\t32\t33\t34\t35\t"
    "41\t42\t43\t44\t45\t51\t52\t53\t54\t55\n";

// Flag column k (0 for "11" ... 24 for "55"), row r and column c from 1,
// carries sub-tile flag byte (5 - r) * 5 + (c - 1).
constexpr std::array<int, flag_count> flag_byte_of_column = {
    20, 21, 22, 23, 24, 15, 16, 17, 18, 19, 10, 11, 12,
    13, 14, 5,  6,  7,  8,  9,  0,  1,  2,  3,  4,
};

// Sheet codes in the order sheets are loaded, drawn and saved.
enum sheet_kind { sheet_fa = 0, sheet_fs = 1, sheet_wu = 2, sheet_wd = 3 };
constexpr int sheet_kinds = 4;
constexpr std::array<const char*, sheet_kinds> sheet_codes = {"fa", "fs", "wu",
                                                              "wd"};
// The kind of an exact (case-sensitive) sheet code, or -1.
int sheet_kind_of(std::string_view code);

// Longest sheet code and heading word a table may hold.
constexpr size_t max_code_length = 19;
constexpr size_t max_heading_word_length = 79;

// One block line. flags are in sub-tile flag byte order, not column order.
struct block_row {
  int32_t block = 0;
  std::string pcx_file;
  int32_t pcx_x = 0;
  int32_t pcx_y = 0;
  int32_t direction = 0;
  int32_t roof_y = 0;
  int32_t tile_sound = 0;
  int32_t animated = 0;
  int32_t orientation = 0;
  int32_t main_index = 0;
  int32_t sub_index = 0;
  int32_t frame_rarity = 0;
  uint32_t unknown = 0;
  std::array<int32_t, flag_count> flags{};
};

// The line the extractor prints for a row, ending with "\n".
std::string format_block_line(const block_row& row);

// Reading a table held in memory.
// The text must outlive the reader.
struct table_text {
  explicit table_text(std::string_view text) : text(text) {}
  std::string_view text;
  size_t pos = 0;
  // Why the last skip_heading_row or scan_row stopped short; empty if not.
  std::string fault;
};

// Skips the 38 heading words. -1 when the text ends before the first one,
// else the number skipped; a word over max_heading_word_length stops it with
// a fault.
int skip_heading_row(table_text& table);

// Reads the next row. -1 when the text ends before its first value, else the
// number of values converted (38 for a whole row; fewer sets the fault).
// Numbers from -4294967295 to 4294967295 keep their low 32 bits; larger
// ones do not convert.
int scan_row(table_text& table, block_row& row);
