#include "view_json.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "block_table.h"
#include "extract.h"
#include "fatal.h"
#include "output_name.h"
#include "view_layout.h"
#include "view_program.h"

namespace {

std::string quoted(const std::string& text) {
  std::string q = "\"";
  for (const unsigned char c : text) {
    if (c == '"' || c == '\\') {
      q += '\\';
      q += char(c);
    } else if (c == '\t') {
      q += "\\t";
    } else if (c < 0x20 || c >= 0x7F) {
      // Table rows are ASCII; anything else is shown, never broken JSON.
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      q += escaped;
    } else {
      q += char(c);
    }
  }
  return q + "\"";
}

// The table's lines as tilerip writes them: the heading, then a row per
// block in file order; only the heading when the file cannot be ripped.
std::vector<std::string> table_lines(dt1_model& model, const std::string& dt1_path) {
  std::vector<std::string> lines;
  extraction placed;
  try {
    place_blocks(model, output_name_of(dt1_path), placed);
  } catch (const fatal_error&) {
    return {std::string(table_heading_line, std::strlen(table_heading_line) - 1)};
  }
  size_t start = 0;
  for (size_t end; (end = placed.table.find('\n', start)) != std::string::npos; start = end + 1) {
    std::string line = placed.table.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

}  // namespace

std::string view_json(const std::string& dt1_path, bool flags) {
  dt1_model model;
  const std::vector<view_page> pages = tileview_pages(dt1_path, flags, model);
  const std::vector<std::string> lines = table_lines(model, dt1_path);
  // The name whole, as the page shows it: the pages' font draws only ASCII.
  std::string json = "{\"heading\": " + quoted(lines.empty() ? "" : lines[0]) +
                     ",\n \"title\": " + quoted(view_title(dt1_path, model.blocks.size())) +
                     ",\n \"pages\": [";
  for (size_t p = 0; p < pages.size(); ++p)
    json += std::string(p ? ", " : "") + "{\"width\": " + std::to_string(pages[p].width) +
            ", \"height\": " + std::to_string(pages[p].height) + "}";
  json += "],\n \"blocks\": [";
  bool first = true;
  for (size_t p = 0; p < pages.size(); ++p)
    for (const placed_block& b : pages[p].blocks) {
      const extent e = block_extent(model.blocks[b.block]);
      const std::string row = b.block + 1 < lines.size() ? lines[b.block + 1] : "";
      json += std::string(first ? "\n  " : ",\n  ") + "{\"block\": " + std::to_string(b.block) +
              ", \"page\": " + std::to_string(p) + ", \"x\": " + std::to_string(b.x + e.left) +
              ", \"y\": " + std::to_string(b.y + e.top) +
              ", \"w\": " + std::to_string(e.right - e.left) +
              ", \"h\": " + std::to_string(e.bottom - e.top) + ", \"row\": " + quoted(row) + "}";
      first = false;
    }
  return json + "]}\n";
}
