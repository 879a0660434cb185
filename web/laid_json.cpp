/*
 * Builds the JSON that the page uses to find each block and each floor area on the laid pages.
 * placed_box places a block's extent at its origin; area_json adds an area's box, its strip of
 * pictures, and its places, each matched to a strip index. laid_view lays the pages, or also draws
 * them, and then hands the filled model to laid_json as the set.
 */
#include "laid_json.h"

#include "view_json.h"
#include "view_program.h"

namespace {

std::string box_json(int64_t x, int64_t y, int64_t w, int64_t h) {
  return "\"x\": " + std::to_string(x) + ", \"y\": " + std::to_string(y) +
         ", \"w\": " + std::to_string(w) + ", \"h\": " + std::to_string(h);
}

// A placed block's box: its extent at its origin.
std::string placed_box(const tile_set& set, const placed_block& b) {
  // With origin (100, 50) and an extent of -80, -40 to 80, 40, the box is x 20, y 10, w 160, h 80.
  const extent e = block_extent(set.blocks[b.block]);
  return box_json(b.x + e.left, b.y + e.top, e.right - e.left, e.bottom - e.top);
}

// p is the page's index in the list and is written as "page".
std::string area_json(const tile_set& set, const view_page& page, size_t p,
                      const placed_area& a) {
  std::string json = "{\"main\": " + std::to_string(a.main_index) +
                     ", \"sub\": " + std::to_string(a.sub_index) +
                     ", \"animated\": " + (a.animated ? "true" : "false") +
                     ", \"page\": " + std::to_string(p) + ", " +
                     box_json(a.box.left, a.box.top, a.box.right - a.box.left,
                              a.box.bottom - a.box.top) +
                     ",\n   \"strip\": [";
  for (size_t k = 0; k < a.strip.size(); ++k) {
    // The strip holds indices into page.blocks, not block numbers.
    const placed_block& b = page.blocks[a.strip[k]];
    const extent e = block_extent(set.blocks[b.block]);
    // dx and dy are the extent's left and top, the box's offset from the origin it was drawn at.
    json += std::string(k ? ", " : "") + "{\"block\": " + std::to_string(b.block) + ", " +
            placed_box(set, b) + ", \"dx\": " + std::to_string(e.left) +
            ", \"dy\": " + std::to_string(e.top) + "}";
  }
  json += "],\n   \"places\": [";
  for (size_t k = 0; k < a.places.size(); ++k) {
    const placed_block& b = page.blocks[a.places[k]];
    // This stays -1 when no strip entry draws the same block.
    long shown = -1;
    for (size_t s = 0; s < a.strip.size(); ++s)
      if (page.blocks[a.strip[s]].block == b.block) shown = long(s);
    json += std::string(k ? ", " : "") + "[" + std::to_string(b.x) + ", " + std::to_string(b.y) +
            ", " + std::to_string(shown) + "]";
  }
  return json + "]}";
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
  // Blocks are listed page by page and, within a page, in drawing order, so a block appears once
  // for each time it is drawn.
  for (size_t p = 0; p < pages.size(); ++p)
    for (const placed_block& b : pages[p].blocks) {
      json += std::string(first ? "\n  " : ",\n  ") + "{\"block\": " + std::to_string(b.block) +
              ", \"page\": " + std::to_string(p) + ", " + placed_box(set, b) + "}";
      first = false;
    }
  json += "],\n \"areas\": [";
  first = true;
  for (size_t p = 0; p < pages.size(); ++p)
    for (const placed_area& a : pages[p].areas) {
      json += std::string(first ? "\n  " : ",\n  ") + area_json(set, pages[p], p, a);
      first = false;
    }
  return json + "]}\n";
}

std::string laid_view(const std::string& dt1_path, const std::string& palette_path, long long size,
                      uint32_t seed, bool draw) {
  const laid_options laid = laid_options_of(size, seed);
  dt1_model model;
  // Both calls fill model, and laid_json reads the blocks' extents from it; only save_laid_view
  // uses the palette.
  const std::vector<view_page> pages = draw ? save_laid_view(dt1_path, palette_path, laid, model)
                                            : tileview_laid_pages(dt1_path, laid, model);
  return laid_json(dt1_path, model, pages, laid);
}
