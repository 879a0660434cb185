// pcxremap's inputs: the palette file's bytes, then colormap.txt's text.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "colormap.h"
#include "input.h"
#include "pcx_io.h"
#include "remap.h"

// A 16-bit value picks how many bytes form the palette file, from 0 to game_palette_bytes + 63,
// capped by what is left. The remaining bytes are colormap text, and only readings without a fault
// are checked.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bitmap_ptr image = make_sheet(16, 16);
  fuzz_input in{data, size};
  const size_t palette_size = in.u16() % (game_palette_bytes + 64);
  const size_t taken = std::min(palette_size, in.size);
  const game_palette pal = parse_game_palette(std::vector<unsigned char>(in.data, in.data + taken));
  const std::string text(reinterpret_cast<const char*>(in.data + taken), in.size - taken);
  const colormap_reading map = parse_colormap(text);
  if (map.fault != colormap_fault::none) return 0;

  const remap_table table = build_remap_table(map.values, pal);
  if (table[0] != 0) std::abort();
  for (int k = 1; k < 256; ++k) {
    const int32_t v = map.values[size_t(k)];
    if (v >= 0 && table[size_t(k)] != v) std::abort();
    // A value below -1 maps to its negation, so -5 gives 5.
    if (v < -1 && table[size_t(k)] != -int64_t(v)) std::abort();
    // A searched colour is 0 or an allowed one.
    if (v == -1 && table[size_t(k)] != 0 && map.values[size_t(table[size_t(k)])] < 0) std::abort();
  }
  // Each of the 256 indices appears once in the 16x16 image, so remapping it tests every table
  // entry.
  for (int i = 0; i < 256; ++i) image->line[i / 16][i % 16] = uint8_t(i);
  remap_pixels(image.get(), table);
  for (int i = 0; i < 256; ++i)
    if (image->line[i / 16][i % 16] != uint8_t(table[size_t(i)])) std::abort();
  return 0;
}
