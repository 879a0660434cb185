/*
 * Prints and parses block table rows. format_block_line builds a line from snprintf pieces in a
 * fixed buffer. Reading moves a table_text cursor: skip_heading_row once, then scan_row once per
 * row. Each call moves pos and, where it stops short, leaves a message naming the column. Flags go
 * through flag_byte_of_column both ways, so a printed row scans back into the same byte order.
 */
#include "block_table.h"

#include <cstdio>

#include "c_integer.h"

int sheet_kind_of(std::string_view code) {
  // A linear search over the four codes that compares them exactly, case included.
  for (int k = 0; k < sheet_kinds; ++k)
    if (code == sheet_codes[size_t(k)]) return k;
  return -1;
}

std::string format_block_line(const block_row& r) {
  // The longest piece is "\t%i\t%i\t%li\t%i\t%i\t%i\t": seven tabs and six
  // 32-bit values of at most 11 characters ("-2147483648"), 73 in all.
  char buf[80];
  std::string line;
  line.reserve(160);
  std::snprintf(buf, sizeof buf, "%li\t", long(r.block));
  line += buf;
  line += r.pcx_file;
  std::snprintf(buf, sizeof buf, "\t%i\t%i\t%li\t%i\t%i\t%i\t", r.pcx_x,
                r.pcx_y, long(r.direction), r.roof_y, r.tile_sound,
                r.animated);
  line += buf;
  // unknown prints as 0x and at least eight upper-case hex digits, the form scan_unknown reads
  // back.
  std::snprintf(buf, sizeof buf, "%li\t%li\t%li\t%li\t0x%08lX", long(r.orientation),
                long(r.main_index), long(r.sub_index), long(r.frame_rarity),
                static_cast<unsigned long>(r.unknown));
  line += buf;
  for (int k = 0; k < flag_count; ++k) {
    // Column k prints flag byte flag_byte_of_column[k], so the first column, "11", prints byte 20.
    std::snprintf(buf, sizeof buf, "\t%i", r.flags[size_t(flag_byte_of_column[size_t(k)])]);
    line += buf;
  }
  line += '\n';
  return line;
}

namespace {

void skip_space(table_text& t) {
  while (t.pos < t.text.size() && is_c_space(t.text[t.pos])) ++t.pos;
}

bool at_end(const table_text& t) { return t.pos >= t.text.size(); }

char peek(const table_text& t, size_t ahead = 0) {
  // Past the end, '\0' stands in, which matches none of the characters the callers look for.
  return t.pos + ahead < t.text.size() ? t.text[t.pos + ahead] : '\0';
}

std::string_view next_word(const table_text& t) {
  size_t end = t.pos;
  while (end < t.text.size() && !is_c_space(t.text[end])) ++end;
  // Empty when pos sits on white space or at the end.
  return t.text.substr(t.pos, end - t.pos);
}

// Shows a token in a message without flooding the terminal.
std::string shown(std::string_view word) {
  // A 50-character word shows as its first 40 characters and "...".
  constexpr size_t limit = 40;
  if (word.size() <= limit) return std::string(word);
  return std::string(word.substr(0, limit)) + "...";
}

// A "%i" conversion. A number whose magnitude needs more than 32 bits is no
// value of the table; the others keep their low 32 bits.
bool scan_int(table_text& t, int32_t& out) {
  skip_space(t);
  bool negative;
  uint64_t magnitude;
  // With a bound of UINT32_MAX, 4294967295 becomes -1, and -4294967295 negates in 64 bits and
  // truncates to 1.
  if (!scan_c_integer(t.text, t.pos, UINT32_MAX, negative, magnitude)) return false;
  out = int32_t(uint32_t(negative ? 0 - magnitude : magnitude));
  return true;
}

// The unknown column: the characters 0x, then a "%08lX" conversion.
bool scan_unknown(table_text& t, uint32_t& out) {
  skip_space(t);
  // The x must be lower case and follow the 0 directly.
  if (peek(t) != '0' || peek(t, 1) != 'x') return false;
  t.pos += 2;
  skip_space(t);
  const size_t start = t.pos;
  // The sign counts toward the eight characters, so "-" leaves room for seven digits.
  size_t width = 8;
  bool negative = false;
  if (peek(t) == '+' || peek(t) == '-') {
    negative = peek(t) == '-';
    ++t.pos;
    --width;
  }
  uint64_t value = 0;
  if (!read_c_digits(t.text, t.pos, 16, width, UINT32_MAX, value)) {
    // Rewinds to the sign so note_fault shows the value whole; the 0x stays read.
    t.pos = start;
    return false;
  }
  // A negative value wraps: "-1" gives 0xFFFFFFFF.
  out = uint32_t(negative ? 0 - value : value);
  return true;
}

bool scan_word(table_text& t, std::string& out) {
  skip_space(t);
  if (at_end(t)) return false;
  std::string_view word = next_word(t);
  // Any run of characters other than white space makes a word, so this read fails only at the end
  // of the text.
  t.pos += word.size();
  out = word;
  return true;
}

void note_fault(table_text& t, int column) {
  const char* name = column_names[size_t(column)];
  // Skipping space first lets at_end tell a row cut short from a bad value.
  skip_space(t);
  if (at_end(t)) {
    t.fault = std::string("row cut short, column ") + name + " missing";
  } else if (column == 12) {
    t.fault = "bad value (" + shown(next_word(t)) +
              ") in column unknown, which takes 0x and up to 8 hex digits";
  } else {
    t.fault = "bad value (" + shown(next_word(t)) + ") in column " + name;
  }
}

}  // namespace

int skip_heading_row(table_text& t) {
  // Cleared so no message from an earlier call remains.
  t.fault.clear();
  int n = 0;
  for (; n < table_columns; ++n) {
    skip_space(t);
    // -1 only before any word; text that ends after five words returns 5 and leaves no fault.
    if (at_end(t)) return n == 0 ? -1 : n;
    std::string_view word = next_word(t);
    if (word.size() > max_heading_word_length) {
      t.fault = "heading word of 80 characters or more (" + shown(word) + ")";
      // pos stays at the long word's start.
      return n;
    }
    t.pos += word.size();
  }
  return n;
}

int scan_row(table_text& t, block_row& r) {
  t.fault.clear();
  skip_space(t);
  if (at_end(t)) return -1;

  // The order of columns 2 to 11.
  int32_t* const ints_before_unknown[] = {
      &r.pcx_x,     &r.pcx_y,      &r.direction,  &r.roof_y,
      &r.tile_sound, &r.animated,  &r.orientation, &r.main_index,
      &r.sub_index, &r.frame_rarity};

  int column = 0;
  // The comma operator records the fault, then returns the number of values converted.
  if (!scan_int(t, r.block)) return note_fault(t, column), column;
  ++column;
  if (!scan_word(t, r.pcx_file)) return note_fault(t, column), column;
  if (r.pcx_file.size() > max_code_length) {
    t.fault = "pcx code of 20 characters or more (" + shown(r.pcx_file) + ")";
    // Returns 1 although the code was read, so the count covers only the block column.
    return column;
  }
  ++column;
  for (int32_t* field : ints_before_unknown) {
    if (!scan_int(t, *field)) return note_fault(t, column), column;
    ++column;
  }
  if (!scan_unknown(t, r.unknown)) return note_fault(t, column), column;
  ++column;
  for (int k = 0; k < flag_count; ++k) {
    // Each flag is stored at its byte position, not its column position.
    if (!scan_int(t, r.flags[size_t(flag_byte_of_column[size_t(k)])]))
      return note_fault(t, column), column;
    ++column;
  }
  return column;
}
