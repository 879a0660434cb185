// The library's own bitmaps, palettes and PCX coder, beside the core's: what
// the tests, the PCX fuzzer and the benchmark floors measure the core by.
#pragma once

#include <allegro.h>

#include <cstdint>
#include <memory>

#include "bytes.h"
#include "image.h"

struct library_bitmap_destroyer {
  void operator()(BITMAP* b) const { destroy_bitmap(b); }
};
using library_bitmap_ptr = std::unique_ptr<BITMAP, library_bitmap_destroyer>;

// An 8-bit library bitmap with the image's pixels.
library_bitmap_ptr library_copy(const image8* image);
// The pixels of an 8-bit library bitmap; null for any other depth.
bitmap_ptr image_copy(BITMAP* bitmap);

void library_palette(const palette6 in, PALETTE out);
void image_palette(const PALETTE in, palette6 out);

namespace library_pcx {

// load_pcx_pf fed from memory one byte a call. Only for bytes check_pcx has
// passed: the library trusts the header. pal is cleared first, as
// decode_pcx clears it.
bitmap_ptr load(const uint8_t* data, size_t size, palette6 pal);

// What save_pcx_pf writes, gathered in memory.
byte_buffer save(BITMAP* bitmap, const PALETTE pal);
byte_buffer save(const image8* image, const palette6 pal);

}  // namespace library_pcx
