#include "laid_json.h"

#include <cerrno>
#include <cstdlib>

#include "fatal.h"
#include "output_file.h"
#include "view_render.h"

#include "view_json.h"
#include "view_program.h"

namespace {

std::string box_json(int64_t x, int64_t y, int64_t w, int64_t h) {
  return "\"x\": " + std::to_string(x) + ", \"y\": " + std::to_string(y) +
         ", \"w\": " + std::to_string(w) + ", \"h\": " + std::to_string(h);
}

// A placed block's box: its extent at its origin.
std::string placed_box(const tile_set& set, const placed_block& b) {
  const extent e = block_extent(set.blocks[b.block]);
  return box_json(b.x + e.left, b.y + e.top, e.right - e.left, e.bottom - e.top);
}

std::string area_json(const tile_set& set, const view_page& page, size_t p, size_t page_first,
                      const placed_area& a) {
  std::string json = "{\"main\": " + std::to_string(a.main_index) +
                     ", \"sub\": " + std::to_string(a.sub_index) +
                     ", \"animated\": " + (a.animated ? "true" : "false") +
                     ", \"page\": " + std::to_string(p) + ", " +
                     box_json(a.box.left, a.box.top, a.box.right - a.box.left,
                              a.box.bottom - a.box.top) +
                     ", \"first\": " +
                     std::to_string(page_first + (a.places.empty() ? 0 : a.places.front())) +
                     ",\n   \"weights\": [";
  for (size_t k = 0; k < a.weights.size(); ++k)
    json += std::string(k ? ", " : "") + std::to_string(a.weights[k]);
  json += "],\n   \"strip\": [";
  for (size_t k = 0; k < a.strip.size(); ++k) {
    const placed_block& b = page.blocks[a.strip[k]];
    const extent e = block_extent(set.blocks[b.block]);
    json += std::string(k ? ", " : "") + "{\"block\": " + std::to_string(b.block) + ", " +
            placed_box(set, b) + ", \"dx\": " + std::to_string(e.left) +
            ", \"dy\": " + std::to_string(e.top) + "}";
  }
  json += "],\n   \"places\": [";
  for (size_t k = 0; k < a.places.size(); ++k) {
    const placed_block& b = page.blocks[a.places[k]];
    long shown = -1;
    for (size_t s = 0; s < a.strip.size(); ++s)
      if (page.blocks[a.strip[s]].block == b.block) shown = long(s);
    json += std::string(k ? ", " : "") + "[" + std::to_string(b.x) + ", " + std::to_string(b.y) +
            ", " + std::to_string(shown) + "]";
  }
  return json + "]}";
}

// The rows of the laid picture's legend line, as every page of it draws
// them: a page of no blocks has that header alone, its other lines above
// and below the legend's.
struct legend_band {
  view_page header;
  int64_t top = -1, rows = 0;
};

legend_band legend_of(const laid_options& laid) {
  legend_band band;
  band.header = lay_out_laid(tile_set{}, {}, laid, view_options{}).front();
  const std::string legend = laid_legend(laid);
  for (const placed_text& t : band.header.texts)
    if (t.text == legend) band.top = t.y - 1;
  if (band.top < 0) throw fatal_error("the laid picture has no legend\n");
  // A caption's edge reaches a row above its glyphs and a row below them.
  band.rows = glyph_height + 2;
  return band;
}

std::string legend_json(const legend_band& band) {
  return "\"legend\": {\"y\": " + std::to_string(band.top) +
         ", \"width\": " + std::to_string(band.header.width) +
         ", \"height\": " + std::to_string(band.rows) + "}";
}

}  // namespace

std::string laid_json(const std::string& dt1_path, const tile_set& set,
                      const std::vector<view_page>& pages, const laid_options& laid) {
  std::string json = "{\"title\": " + json_string(view_title(dt1_path, set.blocks.size())) +
                     ", \"size\": " + std::to_string(laid.size) +
                     ", \"seed\": " + std::to_string(laid.seed) + ",\n \"pages\": [";
  for (size_t p = 0; p < pages.size(); ++p)
    json += std::string(p ? ", " : "") + "{\"width\": " + std::to_string(pages[p].width) +
            ", \"height\": " + std::to_string(pages[p].height) + "}";
  json += "],\n \"blocks\": [";
  bool first = true;
  for (size_t p = 0; p < pages.size(); ++p)
    for (const placed_block& b : pages[p].blocks) {
      json += std::string(first ? "\n  " : ",\n  ") + "{\"block\": " + std::to_string(b.block) +
              ", \"page\": " + std::to_string(p) + ", " + placed_box(set, b) + "}";
      first = false;
    }
  json += "],\n \"areas\": [";
  first = true;
  size_t page_first = 0;
  for (size_t p = 0; p < pages.size(); ++p) {
    for (const placed_area& a : pages[p].areas) {
      json += std::string(first ? "\n  " : ",\n  ") + area_json(set, pages[p], p, page_first, a);
      first = false;
    }
    page_first += pages[p].blocks.size();
  }
  return json + "],\n " + legend_json(legend_of(laid)) + "}\n";
}

std::string laid_view(const std::string& dt1_path, const std::string& palette_path, long long size,
                      uint32_t seed, bool draw) {
  const laid_options laid = laid_options_of(size, seed);
  dt1_model model;
  const std::vector<view_page> pages = draw ? save_laid_view(dt1_path, palette_path, laid, model)
                                            : tileview_laid_pages(dt1_path, laid, model);
  return laid_json(dt1_path, model, pages, laid);
}

namespace {

// One area's line of laid_shuffle_json's `groups`: main, sub, then every
// variant's weight. Every number is checked: a weight is 0 to 2^31 - 1, as
// laid_weight gives them, so that a group's sum stays far below 2^64.
struct shuffled_group {
  int32_t main_index = 0, sub_index = 0;
  std::vector<int64_t> weights;
};

std::vector<shuffled_group> groups_of(const std::string& text) {
  std::vector<shuffled_group> groups;
  size_t from = 0;
  while (from < text.size()) {
    size_t end = text.find('\n', from);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(from, end - from);
    from = end + 1;
    std::vector<int64_t> numbers;
    const std::string refused = "a group to lay again is not main, sub and weights: " + line + "\n";
    // Numbers one space apart, each in 32 bits.
    for (const char* p = line.c_str();;) {
      if (*p != '-' && (*p < '0' || *p > '9')) throw fatal_error(refused);
      char* after = nullptr;
      errno = 0;
      const long long v = std::strtoll(p, &after, 10);
      if (after == p || errno != 0 || v < INT32_MIN || v > INT32_MAX) throw fatal_error(refused);
      numbers.push_back(v);
      if (*after == '\0') break;
      if (*after != ' ') throw fatal_error(refused);
      p = after + 1;
    }
    if (numbers.size() < 3) throw fatal_error(refused);
    shuffled_group g;
    g.main_index = int32_t(numbers[0]);
    g.sub_index = int32_t(numbers[1]);
    for (size_t k = 2; k < numbers.size(); ++k) {
      if (numbers[k] < 0) throw fatal_error("a weight below 0: " + line + "\n");
      g.weights.push_back(numbers[k]);
    }
    groups.push_back(std::move(g));
  }
  return groups;
}

}  // namespace

std::string laid_shuffle_json(long long size, uint32_t seed, const std::string& groups,
                              const std::string& legend_path) {
  const laid_options laid = laid_options_of(size, seed);
  const std::vector<shuffled_group> list = groups_of(groups);
  if (int64_t(list.size()) * laid.size * laid.size > max_laid_diamonds)
    throw fatal_error("more diamonds to lay again than a laid picture holds\n");

  std::string json = "{\"seed\": " + std::to_string(laid.seed) + ", \"variants\": [";
  for (size_t g = 0; g < list.size(); ++g) {
    json += g ? ",\n  [" : "\n  [";
    const std::vector<size_t> shown =
        laid_area_variants(laid, list[g].main_index, list[g].sub_index, list[g].weights);
    for (size_t d = 0; d < shown.size(); ++d) json += (d ? ", " : "") + std::to_string(shown[d]);
    json += "]";
  }

  const legend_band band = legend_of(laid);
  std::vector<uint8_t> rgba;
  int64_t y = 0;
  const bool drawn = render_page(tile_set{}, band.header, view_colours{}, [&](const uint8_t* row) {
    if (y >= band.top && y < band.top + band.rows)
      rgba.insert(rgba.end(), row, row + 4 * band.header.width);
    ++y;
    return true;
  });
  output_file out(legend_path);
  if (!drawn || !out.open() || !out.write(rgba.data(), rgba.size()) || !out.commit())
    throw fatal_error("can't save " + legend_path + "\n");
  return json + "],\n " + legend_json(band) + "}\n";
}
