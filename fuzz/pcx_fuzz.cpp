// Any bytes as a PCX sheet: what loads is what the header claims and the file
// can back, it is what the library's own decoder makes of the same bytes, and
// it comes back the same through the writer.
#include <allegro.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "checks.h"
#include "library_pcx.h"
#include "pcx_io.h"

namespace {

int u16_at(const uint8_t* d, size_t pos) { return d[pos] | d[pos + 1] << 8; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool started = (start_library(), true);
  (void)started;
  PALETTE pal;
  const loaded_image image = decode_pcx(data, size, pal);
  if (!image.bitmap) {
    check(image.fault != image_fault::none && !image.reason.empty());
    return 0;
  }
  BITMAP* b = image.bitmap.get();
  check(bitmap_color_depth(b) == 8);
  check(b->w == u16_at(data, 8) - u16_at(data, 4) + 1);
  check(b->h == u16_at(data, 10) - u16_at(data, 6) + 1);
  const int64_t bytes_per_line = u16_at(data, 66);
  check(bytes_per_line >= b->w);
  check(int64_t(size) - 128 >= b->h * ((2 * bytes_per_line + 62) / 63));

  PALETTE library_pal;
  const bitmap_ptr library = library_pcx::load(data, size, library_pal);
  check(library && same_pixels(b, library.get()));
  check(std::memcmp(pal, library_pal, sizeof(PALETTE)) == 0);

  const byte_buffer again = encode_pcx(b, pal);
  PALETTE pal_again;
  const loaded_image back = decode_pcx(again.data(), again.size(), pal_again);
  check(back.bitmap && same_pixels(b, back.bitmap.get()));
  return 0;
}
