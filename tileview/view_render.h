// Drawing a laid-out page a band at a time, as 8-bit RGBA rows or as rows
// of indices into the page's own palette: memory grows with the page's
// width, not with its height.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <unordered_map>

#include "dt1_loader.h"
#include "palette.h"
#include "png_io.h"
#include "view_layout.h"

// The palette's colours at 8 bits, opaque; colour 0 clear.
using view_colours = std::array<std::array<uint8_t, 4>, 256>;
view_colours view_colours_of(const palette_bytes& bytes);

// The colour of each flag bit and of a grid's lines.
extern const std::array<uint8_t, 4> flag_colours[flag_bits];
// The colour of a floor's outline in the laid picture.
extern const std::array<uint8_t, 4> outline_colour;

// Every colour a page can show, when there are at most 256 of them: the
// entries of an indexed picture whose pixels look exactly as the RGBA ones.
struct page_palette {
  png_colours png;  // translucent entries first, so tRNS stays short
  std::array<uint8_t, 256> of_index{};  // the entry of each palette index drawn
  uint8_t ink = 0, edge = 0;            // the captions'
  uint8_t outline = 0;                  // when the page has outlines
  std::unordered_map<uint32_t, uint8_t> of_colour;  // every entry, by its RGBA
};

// False when the page may show more than 256 colours. Without flags it
// shows its blocks' colours, the clear background, the captions' and the
// outlines'; with them also every tint over those.
bool page_palette_of(const tile_set& set, const view_page& page,
                     const view_colours& colours, page_palette& out);

using row_sink = std::function<bool(const uint8_t* row)>;

// Hands the page's RGBA rows to `row`, top to bottom; false once it fails.
// Throws std::bad_alloc when a band's bitmaps cannot be made.
bool render_page(const tile_set& set, const view_page& page,
                 const view_colours& colours, const row_sink& row);

// The same rows as entries of `palette`, which page_palette_of made for
// this page, a byte a pixel.
bool render_indexed_page(const tile_set& set, const view_page& page,
                         const view_colours& colours, const page_palette& palette,
                         const row_sink& row);
