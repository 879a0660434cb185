// PNG sheets. Bytes that start as a PNG go to the loader, which must load
// what IHDR claims or refuse with a reason, and what loads must come back
// the same through the writer. Other bytes choose a sheet and its colours
// for the writer, and what it writes must load back exactly.
#include <allegro.h>

#include <cstdint>
#include <cstdlib>

#include "checks.h"
#include "input.h"
#include "png_io.h"

namespace {

uint32_t be32(const uint8_t* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// Written and read again: the same indices and colours.
void check_round_trip(BITMAP* b, const png_colours& colours) {
  byte_buffer file;
  check(write_png(b, colours, [&](const uint8_t* p, size_t n) {
    file.insert(file.end(), p, p + n);
    return true;
  }));
  PALETTE pal;
  png_colours back;
  const loaded_image image = decode_png(file.data(), file.size(), pal, &back);
  check(image.bitmap && same_pixels(b, image.bitmap.get()));
  check(back.entries == colours.entries && back.alpha == colours.alpha);
}

void load(const uint8_t* data, size_t size) {
  PALETTE pal;
  png_colours colours;
  const loaded_image image = decode_png(data, size, pal, &colours);
  if (!image.bitmap) {
    check(image.fault != image_fault::none && !image.reason.empty());
    return;
  }
  check(int64_t(image.bitmap->w) == be32(data + 16) && int64_t(image.bitmap->h) == be32(data + 20));
  // Indices past the palette are kept as they are; the writer needs an entry
  // for each.
  colours.entries.resize(256, {0, 0, 0});
  check_round_trip(image.bitmap.get(), colours);
}

void write(const uint8_t* data, size_t size) {
  fuzz_input in{data, size};
  const int w = 1 + in.u8() % 64, h = 1 + in.u8() % 64;
  png_colours colours;
  colours.entries.resize(1 + in.u8());
  for (auto& e : colours.entries) e = {in.u8(), in.u8(), in.u8()};
  colours.alpha.resize(in.u8() % (colours.entries.size() + 1));
  for (uint8_t& a : colours.alpha) a = in.u8();
  bitmap_ptr b = make_sheet(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) b->line[y][x] = uint8_t(in.u8() % colours.entries.size());
  check_round_trip(b.get(), colours);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool started = (start_library(), true);
  (void)started;
  if (is_png(data, size))
    load(data, size);
  else
    write(data, size);
  return 0;
}
