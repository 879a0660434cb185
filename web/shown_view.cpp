#include "shown_view.h"

#include <algorithm>
#include <stdexcept>

#include "view_json.h"

std::string show_picked(const std::vector<std::string>& args, bool flags,
                        const palette_bytes& palette, const std::vector<int32_t>* rows,
                        shown_view& view) {
  const pick_request request = pick_arguments(args);
  shown_view next;
  pick_blocks(request, next.picked);
  const std::string json = edited_view_json(next.picked.set, request.out, flags, rows, next.pages);
  next.colours = view_colours_of(palette);
  view = std::move(next);
  return json;
}

std::vector<uint8_t> shown_rows(const shown_view& view, size_t page, int64_t top, int64_t count) {
  if (page >= view.pages.size()) throw std::out_of_range("no such page");
  const view_page& whole = view.pages[page];
  top = std::clamp<int64_t>(top, 0, whole.height);
  count = std::clamp<int64_t>(count, 0, whole.height - top);
  // The page moved up by `top` and cut at `count` rows: the renderer draws
  // each band from what reaches it, so its rows are the page's.
  view_page part = whole;
  part.height = count;
  for (placed_block& b : part.blocks) {
    b.y -= top;
    b.top -= top;
    b.bottom -= top;
  }
  for (placed_text& t : part.texts) t.y -= top;
  for (placed_cell& c : part.cells) c.y -= top;
  for (placed_grid& g : part.grids) g.y -= top;
  std::vector<uint8_t> rgba;
  if (count == 0) return rgba;
  // A page is at most 16384 a side: a row at most 64 KiB, and the rows the
  // page asks for at a time (256) 16 MiB; a whole page, 1 GiB, fails here
  // as std::bad_alloc before anything is drawn.
  const size_t stride = size_t(whole.width) * 4;
  rgba.reserve(stride * size_t(count));
  render_page(view.picked.set, part, view.colours, [&](const uint8_t* row) {
    rgba.insert(rgba.end(), row, row + stride);
    return true;
  });
  return rgba;
}
