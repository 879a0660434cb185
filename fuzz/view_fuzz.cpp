// A DT1 file through everything tileview does short of writing files, flags
// shown.
#include <cstdint>

#include "dt1_loader.h"
#include "fatal.h"
#include "pcx_io.h"
#include "view_layout.h"
#include "view_render.h"

namespace {

// Pages may be 16384 pixels a side; the fuzzer has no use for the slow ones.
constexpr int64_t max_pixels = int64_t(1) << 22;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  dt1_model model;
  model.file.assign(data, data + size);
  try {
    load_dt1(model, 64);
    view_options options;
    options.flags = true;
    options.title = "fuzz";
    const std::vector<view_page> pages = lay_out_view(model, group_blocks(model), options);
    int64_t pixels = 0;
    for (const view_page& p : pages) pixels += p.width * p.height;
    if (pixels > max_pixels) return 0;
    palette_bytes palette{};
    const view_colours colours = view_colours_of(palette);
    for (const view_page& p : pages)
      render_page(model, p, colours, [](const uint8_t*) { return true; });
  } catch (const fatal_error&) {
  }
  return 0;
}
