#include "view_json.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "block_table.h"
#include "edit_table.h"
#include "extract.h"
#include "fatal.h"
#include "output_name.h"
#include "pick_program.h"
#include "view_layout.h"
#include "view_program.h"

namespace {

// The length of the well-formed UTF-8 sequence at text[i], or 0: no
// overlong forms, no surrogates, nothing past U+10FFFF.
size_t utf8_length(const std::string& text, size_t i) {
  const auto byte = [&](size_t k) { return k < text.size() ? uint8_t(text[k]) : 0; };
  const uint8_t c = byte(i);
  size_t n;
  uint8_t low = 0x80, high = 0xBF;  // the second byte's range
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
    if (c == 0xE0) low = 0xA0;
    if (c == 0xED) high = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    if (c == 0xF0) low = 0x90;
    if (c == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (byte(i + 1) < low || byte(i + 1) > high) return 0;
  for (size_t k = 2; k < n; ++k)
    if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) return 0;
  return n;
}

void append_escaped(std::string& q, unsigned code) {
  char escaped[8];
  std::snprintf(escaped, sizeof escaped, "\\u%04x", code);
  q += escaped;
}

}  // namespace

std::string json_string(const std::string& text) {
  std::string q = "\"";
  for (size_t i = 0; i < text.size();) {
    const uint8_t c = uint8_t(text[i]);
    const size_t n = c < 0x80 ? 1 : utf8_length(text, i);
    const uint8_t c1 = n == 2 && c == 0xC2 && uint8_t(text[i + 1]) < 0xA0 ? uint8_t(text[i + 1]) : 0;
    if (c == '"' || c == '\\') {
      q += '\\';
      q += char(c);
    } else if (c == '\t') {
      q += "\\t";
    } else if (c < 0x20 || c == 0x7F) {
      append_escaped(q, c);
    } else if (c1) {
      append_escaped(q, c1);  // a C1 control
    } else if (n > 0) {
      q.append(text, i, n);
    } else {
      // A byte outside UTF-8 reads as Latin-1: a name from a system that
      // wrote names so shows as meant, and the JSON stays valid.
      append_escaped(q, c);
    }
    i += n > 0 ? n : 1;
  }
  return q + "\"";
}

namespace {

// The table's lines as tilerip writes them: the heading, then a row per
// block in set order; only the heading when the set cannot be ripped.
// `rows` gets them as the page's editor holds them, or "null" when there
// are none tilepak would take.
std::vector<std::string> table_lines(tile_set& set, const std::string& dt1_path,
                                     std::string& rows) {
  std::vector<std::string> lines;
  extraction placed;
  rows = "null";
  try {
    place_blocks(set, output_name_of(dt1_path), placed);
  } catch (const fatal_error&) {
    return {std::string(table_heading_line, std::strlen(table_heading_line) - 1)};
  }
  rows = rows_json_of(set);
  rows.pop_back();  // its newline
  size_t start = 0;
  for (size_t end; (end = placed.table.find('\n', start)) != std::string::npos; start = end + 1) {
    std::string line = placed.table.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// A flag cell's diamond as a polygon through the middles between the
// pixels it holds and those it does not: a pixel is the cell's when its
// centre lies inside, and no pixel lies in two cells.
std::string cell_points(const placed_cell& c) {
  const auto point = [](int64_t x, int64_t y2) {
    // y2 is twice the y, so that halves stay exact. At the most two
    // numbers of 20 digits and a sign, ".5" and "[, ]": 49 characters.
    char buf[64];
    std::snprintf(buf, sizeof buf, "[%lld, %.1f]", static_cast<long long>(x), double(y2) / 2);
    return std::string(buf);
  };
  const int64_t x = c.x, y2 = 2 * c.y;
  return "[" + point(x + 16, y2 - 1) + ", " + point(x + 32, y2 + 15) + ", " +
         point(x + 16, y2 + 31) + ", " + point(x, y2 + 15) + "]";
}

// Each grid's 25 cells in the table's column order ("11" to "55").
std::string cells_json(const tile_set& set, const placed_grid& grid) {
  const std::array<placed_cell, 25> cells = cells_of_grid(set, grid);
  std::string json = "[";
  for (int column = 0; column < flag_count; ++column) {
    const placed_cell& c = cells[size_t(flag_byte_of_column[size_t(column)])];
    json += std::string(column ? ", " : "") + "{\"column\": \"" +
            column_names[size_t(13 + column)] + "\", \"points\": " + cell_points(c) + "}";
  }
  return json + "]";
}

}  // namespace

std::string view_json(const std::string& dt1_path, bool flags) {
  dt1_model model;
  read_view_model(dt1_path, model);
  return view_json_of(model, dt1_path, flags);
}

std::string view_json_of(tile_set& set, const std::string& name, bool flags) {
  std::vector<view_page> pages;
  return edited_view_json(set, name, flags, nullptr, pages);
}

std::string edited_view_json(tile_set& set, const std::string& name, bool flags,
                             const std::vector<int32_t>* rows, std::vector<view_page>& pages) {
  std::string table;
  const std::vector<std::string> lines = table_lines(set, name, table);
  if (rows) apply_rows(*rows, set);
  pages = view_pages(set, name, flags);
  // Where each block's flags are drawn, when they are.
  std::vector<const placed_grid*> grid_of(set.blocks.size(), nullptr);
  for (const view_page& page : pages)
    for (const placed_grid& g : page.grids) grid_of[g.block] = &g;
  // The name whole, as the page shows it: the pages' font draws only ASCII.
  std::string json = "{\"heading\": " + json_string(lines.empty() ? "" : lines[0]) +
                     ",\n \"title\": " + json_string(view_title(name, set.blocks.size())) +
                     ",\n \"table\": " + table + ",\n \"pages\": [";
  for (size_t p = 0; p < pages.size(); ++p)
    json += std::string(p ? ", " : "") + "{\"width\": " + std::to_string(pages[p].width) +
            ", \"height\": " + std::to_string(pages[p].height) + "}";
  json += "],\n \"blocks\": [";
  bool first = true;
  for (size_t p = 0; p < pages.size(); ++p)
    for (const placed_block& b : pages[p].blocks) {
      const extent e = block_extent(set.blocks[b.block]);
      const std::string row = b.block + 1 < lines.size() ? lines[b.block + 1] : "";
      json += std::string(first ? "\n  " : ",\n  ") + "{\"block\": " + std::to_string(b.block) +
              ", \"page\": " + std::to_string(p) + ", \"x\": " + std::to_string(b.x + e.left) +
              ", \"y\": " + std::to_string(b.y + e.top) +
              ", \"w\": " + std::to_string(e.right - e.left) +
              ", \"h\": " + std::to_string(e.bottom - e.top) + ", \"row\": " + json_string(row);
      if (grid_of[b.block]) json += ", \"cells\": " + cells_json(set, *grid_of[b.block]);
      json += "}";
      first = false;
    }
  return json + "]}\n";
}

pick_request pick_arguments(const std::vector<std::string>& args) {
  std::vector<std::string> words = {"tilepick"};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(&w[0]);
  if (argv.size() < 2) throw fatal_error("nothing to pick from\n");
  return read_pick_arguments(int(argv.size()), argv.data());
}

std::string picked_view_json(const std::vector<std::string>& args, bool flags) {
  const pick_request request = pick_arguments(args);
  picked_set picked;
  pick_blocks(request, picked);
  return view_json_of(picked.set, request.out, flags);
}
