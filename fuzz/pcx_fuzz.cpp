// Any bytes as a PCX sheet: what loads is what the header claims and the file
// can back, it is what the library's own decoder makes of the same bytes, and
// it comes back the same through the writer, whose bytes are the library's
// save_pcx's; read by colour against a game palette of its own colours one
// entry along, every pixel keeps the colour it showed, or the sheet is
// refused.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "checks.h"
#include "library.h"
#include "library_images.h"
#include "pcx_io.h"
#include "sheet_colours.h"

namespace {

int u16_at(const uint8_t* d, size_t pos) { return d[pos] | d[pos + 1] << 8; }

void check_read_by_colour(image8* sheet, const palette6 pal, const uint8_t* data, size_t size) {
  palette_bytes bytes{};
  for (size_t i = 0; i < 256; ++i) {
    const palette_entry& c = pal[(i + 1) % 256];
    bytes[3 * i] = uint8_t(c.b << 2);
    bytes[3 * i + 1] = uint8_t(c.g << 2);
    bytes[3 * i + 2] = uint8_t(c.r << 2);
  }
  const game_palette game = make_game_palette("fuzz.dat", bytes);
  bitmap_ptr copy = copy_of(sheet);
  const sheet_palette p = pcx_sheet_palette(pal, data, size);
  const colour_reading r = read_by_colour(copy.get(), p, game);
  if (r.problem.empty()) check_kept_colours(sheet, copy.get(), p, game, r.renumbered);
  check_nearest(sheet, p, game, r, copy.get());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool started = (start_library(), true);
  (void)started;
  palette6 pal;
  const loaded_image image = decode_pcx(data, size, pal);
  if (!image.bitmap) {
    check(image.fault != image_fault::none && !image.reason.empty());
    return 0;
  }
  image8* b = image.bitmap.get();
  check(b->w == u16_at(data, 8) - u16_at(data, 4) + 1);
  check(b->h == u16_at(data, 10) - u16_at(data, 6) + 1);
  const int64_t bytes_per_line = u16_at(data, 66);
  check(bytes_per_line >= b->w);
  check(int64_t(size) - 128 >= b->h * ((2 * bytes_per_line + 62) / 63));

  palette6 library_pal;
  const bitmap_ptr library = library_pcx::load(data, size, library_pal);
  check(library && same_pixels(b, library.get()));
  check(std::memcmp(pal, library_pal, sizeof(palette6)) == 0);

  const byte_buffer again = encode_pcx(b, pal);
  check(again == library_pcx::save(b, pal));
  palette6 pal_again;
  const loaded_image back = decode_pcx(again.data(), again.size(), pal_again);
  check(back.bitmap && same_pixels(b, back.bitmap.get()));
  check_read_by_colour(b, pal, data, size);
  return 0;
}
