/*
 * Turns a block table's text into a DT1 file written through a dt1_output sink. read_rows parses
 * every row and enforces the row limit. compile_table then writes the file header and a
 * zero-filled block-header area. Next it cuts each row's block from its sheet into a pending
 * buffer, which is flushed in batches. Last, it overwrites the header area with write_at, once
 * every block's offset and lengths are known. The sheet_source sees the whole table through
 * rows_read before any sheet is asked for. Every table fault becomes a fatal_error naming the
 * row's line.
 */
#include "compile_table.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "block_builders.h"
#include "dt1.h"
#include "fatal.h"
#include "image.h"

sheet_lookup pak_sheets::sheet(int kind) {
  const image8* b = bitmap[size_t(kind)];
  const std::string& n = name[size_t(kind)];
  // A null bitmap here is what makes sheet_of_row report the problem text as a table error.
  if (!b) return {nullptr, "sheet " + n + " could not be loaded", n};
  return {b, "", n};
}

void memory_dt1_output::append(const uint8_t* p, size_t n) {
  bytes.insert(bytes.end(), p, p + n);
}

void memory_dt1_output::write_at(int64_t pos, const uint8_t* p, size_t n) {
  // compile_table only writes over the block-header area it appended earlier, so the range already
  // lies inside bytes.
  if (n > 0) std::memcpy(bytes.data() + pos, p, n);
}

namespace {

[[noreturn]] void report_table_error(const std::string& text, long line) {
  throw fatal_error("error in the .ini file\n" + text + ", at line " +
                    std::to_string(line) + "\n");
}

// The text is cut to fit the 128-byte buffer by snprintf.
std::string printed(const char* format, long a, long b) {
  char buf[128];
  std::snprintf(buf, sizeof buf, format, a, b);
  return buf;
}

}  // namespace

void copy_row_fields(const block_row& r, block_header& b) {
  b.direction = r.direction;
  b.roof_y = int16_t(r.roof_y);
  b.tile_sound = uint8_t(r.tile_sound);
  b.animated = uint8_t(r.animated);
  b.orientation = r.orientation;
  b.main_index = r.main_index;
  b.sub_index = r.sub_index;
  b.frame_rarity = r.frame_rarity;
  b.unknown = r.unknown;
  // One flag byte for each of the row's flags, each keeping only its low 8 bits.
  for (size_t k = 0; k < r.flags.size(); ++k)
    b.subtile_flags[k] = uint8_t(r.flags[k]);
}

namespace {

sheet_lookup sheet_of_row(const block_row& r, long index, sheet_source& sheets,
                          int& kind) {
  // A negative kind means the row's pcx code names no known sheet.
  kind = sheet_kind_of(r.pcx_file);
  if (kind < 0) report_table_error("unknown pcx code (" + r.pcx_file + ")", index + 1);
  sheet_lookup found = sheets.sheet(kind);
  if (!found.bitmap) report_table_error(found.problem, index + 1);
  return found;
}

void build_block(const block_row& r, int kind, const image8* sheet,
                 byte_buffer& area, int64_t area_start, block_header& b) {
  // Both floor sheets use the floor builder, the upper-wall sheet uses the upper-wall builder, and
  // every other kind gets a lower wall.
  switch (kind) {
    case sheet_fa:
    case sheet_fs:
      build_floor_block(area, area_start, sheet, r.pcx_x, r.pcx_y, b);
      break;
    case sheet_wu:
      build_upper_wall(area, area_start, sheet, r.pcx_x, r.pcx_y, b);
      break;
    default:
      build_lower_wall(area, area_start, sheet, r.pcx_x, r.pcx_y, b);
      break;
  }
}

// `scratch` is any buffer whose bytes are no longer needed.
void write_block_header(byte_buffer& headers, size_t i, block_header& b,
                        byte_buffer& scratch) {
  // Heights are stored as negatives: a positive height from a builder is flipped, and the floor's
  // -128 passes unchanged.
  if (b.height > 0) b.height = -b.height;
  scratch.clear();
  encode_block_header(scratch, b);
  // The encoding is copied into slot i of the area that compile_table sized at block_count *
  // block_header_size.
  std::memcpy(headers.data() + i * block_header_size, scratch.data(), scratch.size());
}

}  // namespace

std::vector<block_row> read_rows(std::string_view text,
                                 const std::string& table_name) {
  table_text table(text);
  // A -1 from the heading scan is reported as a fatal "closing" error naming the table.
  if (skip_heading_row(table) == -1)
    throw fatal_error("closing " + table_name + "\n");
  if (!table.fault.empty())
    throw fatal_error("error in the .ini file\n" + table.fault +
                      ", in the heading row\n");

  std::vector<block_row> rows;
  // Usually one row a line: room for them all at once.
  rows.reserve(std::min<size_t>(size_t(std::count(text.begin(), text.end(), '\n')), max_rows));
  for (;;) {
    block_row row;
    const long index = long(rows.size());
    // Once max_rows rows are held, one more scan runs; if it finds nothing, a table of exactly
    // max_rows rows is accepted.
    if (index >= max_rows) {
      // Only a row that really follows is one too many.
      if (scan_row(table, row) == -1) break;
      throw fatal_error(
          printed("can't read line %li: max is %li, need recompilation\n",
                  index + 1, max_rows));
    }
    const int fields = scan_row(table, row);
    if (fields == -1) break;
    // A row with fewer than table_columns fields is malformed; the table's own fault text says
    // why.
    if (fields < table_columns) report_table_error(table.fault, index + 1);
    rows.push_back(std::move(row));
  }
  // A DT1 of no blocks is one the extractor refuses; a table without rows
  // is more likely some other text file given by mistake.
  if (rows.empty()) throw fatal_error("no block line in " + table_name + "\n");
  return rows;
}

int32_t compile_table(std::string_view text, const std::string& table_name,
                      sheet_source& sheets, dt1_output& out) {
  const std::vector<block_row> rows = read_rows(text, table_name);
  const int32_t block_count = int32_t(rows.size());
  // sheet_files relies on this call coming first, to learn each sheet's block positions before it
  // loads and maps the sheet.
  sheets.rows_read(rows);

  byte_buffer start;
  dt1_header header;
  header.block_count = block_count;
  encode_dt1_header(start, header);
  out.append(start.data(), start.size());
  byte_buffer headers(size_t(block_count) * block_header_size, 0);
  out.append(headers.data(), headers.size());
  // end is the file offset where the next block's area will begin: just past the header and the
  // reserved block headers.
  int64_t end = int64_t(start.size() + headers.size());

  // Block areas are gathered and handed on 128 KB or so at a time, in one
  // buffer that seldom has to grow.
  constexpr size_t batch = size_t(1) << 17;
  byte_buffer pending, scratch;
  pending.reserve(2 * batch);
  for (size_t i = 0; i < rows.size(); ++i) {
    const block_row& r = rows[i];
    if (r.block != int32_t(i))
      report_table_error(
          printed("block number is not what it ought to be\n(%li instead of %li)",
                  long(i), long(r.block)),
          long(i) + 1);
    int kind;
    const sheet_lookup sheet = sheet_of_row(r, long(i), sheets, kind);
    block_header b;
    copy_row_fields(r, b);
    // The size before building lets the block's growth be measured, whether or not a flush happens
    // later.
    const size_t before = pending.size();
    try {
      // end is passed as area_start because pending's bytes land at exactly that offset in the
      // file.
      build_block(r, kind, sheet.bitmap, pending, end, b);
    } catch (const cell_out_of_reach& e) {
      report_table_error("sheet " + sheet.name + " is too tall: the cell at y " +
                             std::to_string(e.sheet_y) + " lies " + std::to_string(e.y) +
                             " pixels from the block's origin, outside the -32768 to 32767 a sub-tile holds",
                         long(i) + 1);
    }
    end += int64_t(pending.size() - before);
    // Offsets in the file are 32-bit, so the running int64 end is checked after each block.
    if (end > INT32_MAX)
      throw fatal_error("the dt1 file would pass 2 GB, more than its offsets hold\n");
    // One block may push pending past batch, which is why twice the batch was reserved.
    if (pending.size() >= batch) {
      out.append(pending.data(), pending.size());
      pending.clear();
    }
    // The header is written only after the build, which is what sets its offset, lengths and size.
    write_block_header(headers, i, b, scratch);
  }
  out.append(pending.data(), pending.size());
  // The real block headers replace the zero placeholders, just past the DT1 header.
  out.write_at(dt1_header_size, headers.data(), headers.size());
  return block_count;
}
