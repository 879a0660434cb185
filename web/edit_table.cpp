/*
 * Converts the page's flat int32 rows to and from the table's text, its JSON and the headers of a
 * set's blocks, and compares two DT1 files block by block. Each entry point that takes values
 * first checks with check_whole_rows that the vector splits evenly into rows. It then reads each
 * row through row_of, which turns the sheet code index back into its code and moves flags from
 * column order to byte order. rows_json goes the other way, from codes to indices and from byte
 * order back to column order, through the same flag_byte_of_column map, so a row survives the
 * round trip.
 */
#include "edit_table.h"

#include <algorithm>
#include <stdexcept>

#include "bytes.h"
#include "compile_table.h"
#include "dt1.h"
#include "extract.h"
#include "fatal.h"
#include "pick_list.h"
#include "view_json.h"

namespace {

// A row's values as block_row holds them; flags from column order to byte
// order.
block_row row_of(const int32_t* v) {
  block_row r;
  r.block = v[0];
  // The index is checked before it is used to index sheet_codes; anything outside 0 to sheet_kinds
  // - 1 throws instead.
  if (v[1] < 0 || v[1] >= sheet_kinds) throw std::invalid_argument("sheet code index out of range");
  r.pcx_file = sheet_codes[size_t(v[1])];
  r.pcx_x = v[2];
  r.pcx_y = v[3];
  r.direction = v[4];
  r.roof_y = v[5];
  r.tile_sound = v[6];
  r.animated = v[7];
  r.orientation = v[8];
  r.main_index = v[9];
  r.sub_index = v[10];
  r.frame_rarity = v[11];
  // The column holds the field's bits as an int32, so -1 comes back as 4294967295, the unsigned
  // value rows_json prints.
  r.unknown = uint32_t(v[12]);
  // Columns 0 to 12 hold the fixed fields; flag column k sits at 13 + k and goes to byte
  // flag_byte_of_column[k].
  for (int k = 0; k < flag_count; ++k)
    r.flags[size_t(flag_byte_of_column[size_t(k)])] = v[13 + k];
  return r;
}

void check_whole_rows(const std::vector<int32_t>& values) {
  // A remainder means a partial row, which is refused; an empty vector passes as zero rows.
  if (values.size() % row_values != 0) throw std::invalid_argument("not whole rows");
}

}  // namespace

namespace {

std::string rows_json(const std::vector<block_row>& rows) {
  // The codes come first so that the kind index K in a row reads as codes[K] on the page.
  std::string json = "{\"codes\": [";
  for (int k = 0; k < sheet_kinds; ++k)
    json += std::string(k ? ", " : "") + "\"" + sheet_codes[size_t(k)] + "\"";
  json += "],\n \"rows\": [";
  for (size_t i = 0; i < rows.size(); ++i) {
    const block_row& r = rows[i];
    const int kind = sheet_kind_of(r.pcx_file);
    // sheet_kind_of is negative for a code outside sheet_codes, which the page could not hold as a
    // number; the line reported counts from 1.
    if (kind < 0)
      throw fatal_error("error in the .ini file\nunknown pcx code (" + r.pcx_file + "), at line " +
                        std::to_string(i + 1) + "\n");
    // Column order, with pcx_file replaced by its kind and unknown widened so it prints unsigned.
    const long long fields[] = {r.block,     kind,          r.pcx_x,      r.pcx_y,
                                r.direction, r.roof_y,      r.tile_sound, r.animated,
                                r.orientation, r.main_index, r.sub_index, r.frame_rarity,
                                static_cast<long long>(r.unknown)};
    json += i ? ",\n  [" : "\n  [";
    for (size_t f = 0; f < std::size(fields); ++f)
      json += (f ? ", " : "") + std::to_string(fields[f]);
    // Byte flag_byte_of_column[k] goes back to column k, undoing row_of.
    for (int k = 0; k < flag_count; ++k)
      json += ", " + std::to_string(r.flags[size_t(flag_byte_of_column[size_t(k)])]);
    json += "]";
  }
  return json + "]}\n";
}

}  // namespace

std::string rows_json(std::string_view text, const std::string& table_name) {
  // read_rows throws fatal_error for a table tilepak would refuse, before any JSON is built.
  return rows_json(read_rows(text, table_name));
}

std::string rows_json_of(const tile_set& placed) {
  // A set of no blocks gives "null", not an empty list.
  if (placed.blocks.empty()) return "null\n";
  std::vector<block_row> rows;
  rows.reserve(placed.blocks.size());
  for (size_t i = 0; i < placed.blocks.size(); ++i)
    rows.push_back(table_row_of(placed.blocks[i], int32_t(i)));
  return rows_json(rows);
}

std::string table_text_of(const std::vector<int32_t>& values) {
  check_whole_rows(values);
  std::string text = table_heading_line;
  // 160 bytes a row only sizes the buffer; the text is the same without it.
  text.reserve(values.size() / row_values * 160 + text.size());
  for (size_t at = 0; at < values.size(); at += row_values)
    text += format_block_line(row_of(&values[at]));
  return text;
}

void apply_rows(const std::vector<int32_t>& values, tile_set& set) {
  check_whole_rows(values);
  // Row b is written to block b, so the counts must match exactly.
  if (values.size() / row_values != set.blocks.size())
    throw std::invalid_argument("not a row for every block");
  for (size_t b = 0; b < set.blocks.size(); ++b)
    copy_row_fields(row_of(&values[b * row_values]), set.blocks[b].header);
}

std::vector<int> kinds_of_rows(const std::vector<int32_t>& values) {
  check_whole_rows(values);
  std::vector<int> kinds;
  for (size_t at = 0; at < values.size(); at += row_values) {
    const block_row r = row_of(&values[at]);
    // Only direction, orientation and animated are set on a fresh block, so classify_block decides
    // from those three fields and pcx_file plays no part.
    loaded_block b;
    b.header.direction = r.direction;
    b.header.orientation = r.orientation;
    b.header.animated = uint8_t(r.animated);
    classify_block(b);
    kinds.push_back(b.kind);
  }
  return kinds;
}

std::string slot_outside(const std::vector<int32_t>& values, int kind, int64_t width,
                         int64_t height, int64_t ripped_height) {
  check_whole_rows(values);
  // Floors take a fixed box; walls run from pcx_y down to the foot of the ripped sheet.
  const bool floor = kind == sheet_fa || kind == sheet_fs;
  for (size_t at = 0; at < values.size(); at += row_values) {
    if (values[at + pcx_file_column] != kind) continue;
    // Columns 2 and 3 are pcx_x and pcx_y.
    const int64_t x = values[at + 2], y = values[at + 3];
    // With ripped_height 400, a wall at y 320 is 80 high; at y 400 it is 0 high and fails the h >
    // 0 test below.
    const int64_t w = slot_width, h = floor ? floor_band_height : ripped_height - y;
    // With x 100 and a width of 160, a sheet 200 wide fails because 100 + 160 = 260 is more than
    // 200.
    if (x >= 0 && y >= 0 && h > 0 && x + w <= width && y + h <= height) continue;
    // Only the first row that does not fit is reported; a negative h prints as 0.
    return "block " + std::to_string(values[at]) + "'s slot, " + std::to_string(w) + " x " +
           std::to_string(std::max<int64_t>(h, 0)) + " at (" + std::to_string(x) + ", " +
           std::to_string(y) + "), lies outside the sheet, which is " + std::to_string(width) +
           " x " + std::to_string(height);
  }
  return "";
}

std::vector<int32_t> changed_blocks(const std::vector<uint8_t>& before,
                                    const std::vector<uint8_t>& after) {
  const byte_source a{before.data(), int64_t(before.size())};
  const byte_source b{after.data(), int64_t(after.size())};
  // A negative block count counts as no blocks.
  const int32_t count_a = std::max(0, decode_dt1_header(a, 0).block_count);
  const int32_t count_b = std::max(0, decode_dt1_header(b, 0).block_count);
  constexpr int offset_field = 72;  // subtiles_offset: moves when an earlier block grows
  std::vector<int32_t> changed;
  for (int32_t i = 0; i < count_b; ++i) {
    // Only the blocks the file holds; a count past them is no block to mark.
    const int64_t at = dt1_header_size + int64_t(block_header_size) * i;
    // Later headers would lie further out, so the first that runs past `after` ends the scan.
    if (at + block_header_size > b.size) break;
    // A block `before` lacks, by count or by bytes, is changed without comparing.
    bool differs = i >= count_a || at + block_header_size > a.size;
    for (int k = 0; !differs && k < block_header_size; ++k)
      if ((k < offset_field || k >= offset_field + 4) && a.u8(at + k) != b.u8(at + k)) differs = true;
    if (!differs) {
      // Each file's own offset is used, so sub-tiles that moved but hold the same bytes compare
      // equal.
      const int64_t from_a = a.i32(at + offset_field), from_b = b.i32(at + offset_field);
      const int64_t length = b.i32(at + offset_field + 4);
      // The lengths are equal (the header compared so). An area `after`
      // cannot back is a change; within it, bytes past `before` read as 0.
      if (length < 0 || from_b < 0 || from_b + length > b.size) differs = true;
      for (int64_t k = 0; !differs && k < length; ++k)
        if (a.u8(from_a + k) != b.u8(from_b + k)) differs = true;
    }
    if (differs) changed.push_back(i);
  }
  return changed;
}

std::string found_rows_json(const std::vector<int32_t>& values, std::string_view find_text) {
  // The rows are checked before the text, so a bad size throws rather than coming back as JSON.
  check_whole_rows(values);
  block_filter filter;
  try {
    filter = read_find_text(find_text);
  } catch (const fatal_error& e) {
    std::string why = e.what();
    // The fatal_error message ends in a newline, which the JSON leaves out.
    why.pop_back();  // its newline
    return "{\"error\": " + json_string(why) + "}";
  }
  std::string json = "{\"blocks\": [";
  bool first = true;
  for (size_t at = 0; at < values.size(); at += row_values)
    if (filter.matches(values[at + orientation_column], values[at + main_index_column],
                       values[at + sub_index_column])) {
      // Rows are numbered from 0 by their position in values.
      json += (first ? "" : ", ") + std::to_string(at / row_values);
      first = false;
    }
  return json + "]}";
}
