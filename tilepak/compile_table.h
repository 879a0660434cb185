// The builder's passes over a block table: read every row, then cut each
// block out of its sheet and write the DT1 file.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "block_table.h"
#include "bytes.h"

struct image8;
struct block_header;

constexpr int32_t max_rows = 32000;

// Where the DT1 file goes as it is built.
class dt1_output {
 public:
  virtual ~dt1_output() = default;
  virtual void append(const uint8_t* bytes, size_t n) = 0;
  virtual void write_at(int64_t pos, const uint8_t* bytes, size_t n) = 0;
};

class memory_dt1_output : public dt1_output {
 public:
  void append(const uint8_t* bytes, size_t n) override;
  void write_at(int64_t pos, const uint8_t* bytes, size_t n) override;
  byte_buffer bytes;
};

// A sheet as a row gets it.
struct sheet_lookup {
  const image8* bitmap = nullptr;  // null when it could not be had
  std::string problem;             // then the table error's text
  std::string name;                // the sheet's file
};

// Where the rows' sheets come from, by sheet_kind.
class sheet_source {
 public:
  virtual ~sheet_source() = default;
  virtual sheet_lookup sheet(int kind) = 0;
  // The whole table, before any sheet is asked for.
  virtual void rows_read(const std::vector<block_row>&) {}
};

// The four sheets already in memory; a sheet that did not load is null.
struct pak_sheets : sheet_source {
  std::array<image8*, sheet_kinds> bitmap{};
  std::array<std::string, sheet_kinds> name;
  sheet_lookup sheet(int kind) override;
};

// The rows of a table. Throws fatal_error for a table that holds nothing or
// no row after its heading, a malformed row or heading, or more than
// max_rows rows.
std::vector<block_row> read_rows(std::string_view text,
                                 const std::string& table_name);

// A row's fields as the packed block's header holds them: only the first
// 32 bits of each value, and of the narrower fields their low bits.
void copy_row_fields(const block_row& r, block_header& b);

// Builds the DT1 file of a whole table into out and returns its row count.
// Throws fatal_error, with the message to print, on any fault in the table.
int32_t compile_table(std::string_view text, const std::string& table_name,
                      sheet_source& sheets, dt1_output& out);
