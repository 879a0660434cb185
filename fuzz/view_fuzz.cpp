// A DT1 file through everything tileview does short of writing files, flags
// shown and laid, each page drawn as RGBA and, when it fits 256 colours,
// indexed.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "checks.h"
#include "dt1_loader.h"
#include "fatal.h"
#include "laid_layout.h"
#include "pcx_io.h"
#include "view_layout.h"
#include "view_render.h"

namespace {

// Pages may be 16384 pixels a side; the fuzzer has no use for the slow ones.
constexpr int64_t max_pixels = int64_t(1) << 22;

// A page written indexed shows, entry by entry, the RGBA drawing's pixels.
void check_pages(const dt1_model& model, const std::vector<view_page>& pages) {
  int64_t pixels = 0;
  for (const view_page& p : pages) pixels += p.width * p.height;
  if (pixels > max_pixels) return;
  palette_bytes palette{};
  const view_colours colours = view_colours_of(palette);
  for (const view_page& p : pages) {
    std::vector<uint8_t> rgba;
    render_page(model, p, colours, [&](const uint8_t* row) {
      rgba.insert(rgba.end(), row, row + p.width * 4);
      return true;
    });
    page_palette indexed;
    if (!page_palette_of(model, p, colours, indexed)) continue;
    const png_colours& png = indexed.png;
    size_t at = 0;
    render_indexed_page(model, p, colours, indexed, [&](const uint8_t* row) {
      for (int64_t x = 0; x < p.width; ++x, at += 4) {
        const size_t e = row[x];
        check(e < png.entries.size());
        check(std::equal(png.entries[e].begin(), png.entries[e].end(), &rgba[at]));
        check(rgba[at + 3] == (e < png.alpha.size() ? png.alpha[e] : 255));
      }
      return true;
    });
    check(at == rgba.size());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  dt1_model model;
  model.file.assign(data, data + size);
  try {
    load_dt1(model, 64);
  } catch (const fatal_error&) {
    return 0;
  }
  view_options options;
  options.flags = true;
  options.title = "fuzz";
  const std::vector<view_group> groups = group_blocks(model);
  try {
    check_pages(model, lay_out_view(model, groups, options));
  } catch (const fatal_error&) {
  }
  // Every place of an area holds one of its group's blocks, within its box.
  try {
    laid_options laid;
    laid.size = 2;
    const std::vector<view_page> pages = lay_out_laid(model, groups, laid, options);
    for (const view_page& p : pages)
      for (const placed_area& a : p.areas) {
        check(a.places.size() == 4);
        for (size_t k : a.places) {
          const placed_block& b = p.blocks.at(k);
          check(model.blocks[b.block].header.orientation == 0);
          check(b.top >= a.box.top && b.bottom <= a.box.bottom);
        }
      }
    check_pages(model, pages);
  } catch (const fatal_error&) {
  }
  return 0;
}
