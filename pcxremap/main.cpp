#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "colormap.h"
#include "output_file.h"
#include "pcx_io.h"
#include "remap.h"
#include "stdio_file.h"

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

// The library keeps palettes at 6 bits a channel; the image's own palette
// bytes go back exactly as they were read.
void restore_palette_bytes(const std::string& path, byte_buffer& pcx) {
  std::vector<unsigned char> original;
  if (!read_whole_file(path, original) || !has_palette_tail(original) ||
      !has_palette_tail(pcx))
    return;
  std::copy(original.end() - (pcx_palette_tail - 1), original.end(),
            pcx.end() - (pcx_palette_tail - 1));
}

// Written beside the image and renamed over it only once complete, so a
// failed save leaves the old image as it was.
bool save_image(const std::string& path, BITMAP* bitmap, const PALETTE pal) {
  struct stat old_stat;
  const bool had_mode = ::stat(path.c_str(), &old_stat) == 0;
  byte_buffer bytes = encode_pcx(bitmap, pal);
  if (bytes.empty()) return false;
  restore_palette_bytes(path, bytes);
  output_file out(path);
  if (!out.open() || !out.write(bytes.data(), bytes.size()) || !out.commit())
    return false;
  // The replacement is a new file; give it the permissions the old one had.
  if (had_mode) ::chmod(path.c_str(), old_stat.st_mode & 07777);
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
  PALETTE image_palette;
  bitmap_ptr image = load_sheet(image_path, image_palette);
  if (!image) {
    std::printf("can't open %s\n", image_path.c_str());
    return status_no_image;
  }
  if (bitmap_color_depth(image.get()) != 8) {
    std::printf("%s is not a 256 color image\n", image_path.c_str());
    return status_not_8_bit;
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

  remap_pixels(image.get(), build_remap_table(map.values, pal));
  if (!save_image(image_path, image.get(), image_palette)) {
    std::printf("can't save %s\n", image_path.c_str());
    return status_not_saved;
  }
  return status_ok;
}

}  // namespace

// Returning rather than exiting lets the bitmap go before the library's
// exit routine runs.
int main(int argc, char** argv) { return run(argc, argv); }
