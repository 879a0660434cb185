#include <algorithm>
#include <cstdio>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "colormap.h"
#include "file_system.h"
#include "output_file.h"
#include "image_file.h"
#include "library.h"
#include "remap.h"

namespace {

enum exit_status {
  status_ok = 0,
  status_usage = 1,
  status_no_image = 2,
  status_not_8_bit = 3,
  status_no_colormap = 4,
  status_no_palette = 5,
  status_bad_colormap = 6,
  status_not_saved = 7,
};

const char colormap_name[] = "colormap.txt";

// An 8-bit PCX file ends with 0x0C and its 768 palette bytes.
constexpr size_t pcx_palette_tail = 769;
bool has_palette_tail(const std::vector<unsigned char>& pcx) {
  return pcx.size() >= pcx_palette_tail && pcx[pcx.size() - pcx_palette_tail] == 0x0C;
}

// Palettes are held at 6 bits a channel; the image's own palette bytes go
// back exactly as they were read.
void restore_palette_bytes(const byte_buffer& original, byte_buffer& pcx) {
  if (!has_palette_tail(original) || !has_palette_tail(pcx)) return;
  std::copy(original.end() - (pcx_palette_tail - 1), original.end(),
            pcx.end() - (pcx_palette_tail - 1));
}

// Every index the pixels use has a palette entry: entries a PNG lacks are
// added as black, the others are kept as they were.
void cover_used_indices(const image8* bitmap, png_colours& colours) {
  int highest = 0;
  for (int y = 0; y < bitmap->h; ++y)
    for (int x = 0; x < bitmap->w; ++x) highest = std::max<int>(highest, bitmap->line[y][x]);
  if (colours.entries.size() <= size_t(highest))
    colours.entries.resize(size_t(highest) + 1, {0, 0, 0});
}

// The remapped image in the format it came in, with its own colours.
byte_buffer encode_image(image_format format, image8* bitmap, const palette6 pal,
                         const byte_buffer& original, png_colours colours) {
  byte_buffer bytes;
  if (format == image_format::png) {
    cover_used_indices(bitmap, colours);
    const bool written = write_png(bitmap, colours, [&](const uint8_t* p, size_t n) {
      bytes.insert(bytes.end(), p, p + n);
      return true;
    });
    if (!written) bytes.clear();
    return bytes;
  }
  bytes = encode_pcx(bitmap, pal);
  if (!bytes.empty()) restore_palette_bytes(original, bytes);
  return bytes;
}

// Written beside the image and renamed over it only once complete, so a
// failed save leaves the old image as it was.
bool save_image(const std::string& path, const byte_buffer& bytes) {
  const file_mode mode = mode_of(path);
  if (bytes.empty()) return false;
  output_file out(path);
  if (!out.open() || !out.write(bytes.data(), bytes.size()) || !out.commit())
    return false;
  // The replacement is a new file; give it the permissions the old one had.
  set_mode(path, mode);
  return true;
}

int run(int argc, char** argv) {
  if (argc != 3) {
    std::printf(
        "syntaxe : %s <image.pcx> <palette.dat>\n\n"
        "   Note : <palette.dat> is a Diablo II palette\n",
        argc > 0 ? argv[0] : "pcxremap");
    return status_usage;
  }
  const std::string image_path = argv[1], palette_path = argv[2];

  start_library();
  palette6 image_palette;
  byte_buffer image_file;
  png_colours colours;
  const loaded_image image = load_image_file(image_path, image_palette, image_file, &colours);
  const image_format format = format_of(image_file.data(), image_file.size());
  switch (image.fault) {
    case image_fault::none:
      // A PNG of fewer bits could not take the new indices.
      if (format != image_format::png || png_bit_depth(image_file.data(), image_file.size()) == 8)
        break;
      [[fallthrough]];
    case image_fault::not_256_colours:
      std::printf("%s is not a 256 color image\n", image_path.c_str());
      return status_not_8_bit;
    case image_fault::cannot_open:
    case image_fault::not_readable:
      std::printf("can't open %s\n", image_path.c_str());
      if (!image.reason.empty())
        std::printf("%s: %s\n", image_path.c_str(), image.reason.c_str());
      return status_no_image;
  }

  const colormap_reading map = read_colormap(colormap_name);
  switch (map.fault) {
    case colormap_fault::none:
      break;
    case colormap_fault::unreadable:
      std::printf("can't open %s\n", colormap_name);
      return status_no_colormap;
    case colormap_fault::too_few_values:
      std::printf("%s holds %d values, 256 needed\n", colormap_name, map.count);
      return status_bad_colormap;
    case colormap_fault::bad_value:
      std::printf("bad value for colour %d in %s\n", map.count, colormap_name);
      return status_bad_colormap;
  }

  game_palette pal;
  if (!read_game_palette(palette_path, pal)) {
    std::printf("can't open %s\n", palette_path.c_str());
    return status_no_palette;
  }

  remap_pixels(image.bitmap.get(), build_remap_table(map.values, pal));
  if (!save_image(image_path, encode_image(format, image.bitmap.get(), image_palette,
                                            image_file, colours))) {
    std::printf("can't save %s\n", image_path.c_str());
    return status_not_saved;
  }
  return status_ok;
}

}  // namespace

// Returning rather than exiting lets the bitmap go before the library's
// exit routine runs. Whatever escapes is reported, never an abort: the image
// is only ever replaced whole, so it is untouched.
int main(int argc, char** argv) {
  try {
    return run(argc, argv);
  } catch (const std::bad_alloc&) {
    std::printf("not enough memory\n");
  } catch (const std::exception& e) {
    std::printf("error : %s\n", e.what());
  }
  std::fflush(stdout);
  return status_not_saved;
}
