// The view of an edited set that the page shows, kept between calls: the
// page draws only the rows in sight, and asks for more as the view
// scrolls, so that a block action on a large set shows its result without
// the whole of tileview's pages being drawn, deflated and decoded first.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "palette.h"
#include "pick_program.h"
#include "view_layout.h"
#include "view_render.h"

struct shown_view {
  picked_set picked;
  std::vector<view_page> pages;
  view_colours colours{};
};

// The set tilepick would write for `args` (OUT, the inputs and their
// options), laid out as tileview lays out that file, titled with OUT,
// with `rows` in its blocks' headers when given (see edited_view_json):
// `view` gets it, and the JSON is the layout's. Throws fatal_error, with
// tilepick's message, for what tilepick refuses.
std::string show_picked(const std::vector<std::string>& args, bool flags,
                        const palette_bytes& palette, const std::vector<int32_t>* rows,
                        shown_view& view);

// Rows top to top + count of one page, RGBA, width * 4 bytes a row, as
// tileview draws them; rows past the page's foot are left out.
std::vector<uint8_t> shown_rows(const shown_view& view, size_t page, int64_t top, int64_t count);
