// Pictures imported as new blocks: any bytes as a PNG or PCX picture, as
// floors and as walls, colours exact, or moved to their nearest entries,
// dithered or not, as the picture's size chooses. What is imported must
// load back as the blocks listed, each at a place of the floor grid or a
// 160-pixel column of the picture.
#include <cstdint>

#include "checks.h"
#include "dt1_loader.h"
#include "fatal.h"
#include "import_picture.h"

namespace {

// Greys and ramps, entry 0 the only black.
const game_palette& fixed_game() {
  static const game_palette game = [] {
    palette_bytes bytes{};
    for (size_t i = 1; i < 256; ++i) {
      bytes[3 * i] = uint8_t(i * 37);
      bytes[3 * i + 1] = uint8_t(i * 11 + 3);
      bytes[3 * i + 2] = uint8_t(i);
    }
    return make_game_palette("fuzz.dat", bytes);
  }();
  return game;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static nearest_colour nearest(fixed_game().eight);
  const byte_buffer file(data, data + size);
  for (const picture_kind kind : {picture_kind::floor, picture_kind::wall}) {
    import_request request;
    request.kind = kind;
    request.orientation = int32_t(1 + size % 14);
    request.main_index = 3;
    request.nearest = size % 3 != 0 ? &nearest : nullptr;
    request.dither = size % 3 == 2;
    const import_result r = import_picture("fuzz.png", file, fixed_game(), request);
    if (!r.problem.empty()) {
      check(r.dt1.empty() && r.blocks.empty());
      continue;
    }
    dt1_model model;
    model.file = r.dt1;
    try {
      load_dt1(model, 0);
    } catch (const fatal_error&) {
      check(false);
    }
    check(!r.blocks.empty() && model.blocks.size() == r.blocks.size());
    for (size_t i = 0; i < r.blocks.size(); ++i) {
      const floor_place& p = r.blocks[i];
      const block_header& h = model.blocks[i].header;
      check(h.main_index == 3);
      if (kind == picture_kind::floor)
        check(p.x % 80 == 0 && p.y % 40 == 0 && (p.x / 80 + p.y / 40) % 2 == 0 && h.orientation == 0);
      else
        check(p.x % 160 == 0 && p.y == 0 && h.orientation == request.orientation);
    }
  }
  return 0;
}
