// The floor under tilepak's run time: what any builder on this library must
// pay for the same output, and nothing of ours.
//
//   pak_floor <name> <dt1> [-png]
//     loads the sheets <name>-xx.pcx with load_pcx and keeps them all, as
//     tilepak does, then writes floor-NEW_<name>.dt1, as many bytes as <dt1>,
//     in one write. With -png the sheets are <name>-xx.png, each decoded by
//     libspng straight from its file into the rows of a cleared bitmap.
#include <fcntl.h>
#include <spng.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "block_table.h"
#include "library.h"
#include "library_images.h"
#include "pcx_io.h"
#include "stdio_file.h"

namespace {

struct ctx_deleter {
  void operator()(spng_ctx* c) const { spng_ctx_free(c); }
};

// False for a file that is there but gives no 8-bit sheet: the floor must
// not get cheaper by skipping one.
bool load_png(const std::string& path, bitmap_ptr& sheet) {
  stdio_file file(std::fopen(path.c_str(), "rb"));
  if (!file) return true;
  const std::unique_ptr<spng_ctx, ctx_deleter> ctx(spng_ctx_new(0));
  spng_ihdr ihdr{};
  if (!ctx || spng_set_png_file(ctx.get(), file.get()) != 0 ||
      spng_get_ihdr(ctx.get(), &ihdr) != 0 || ihdr.bit_depth != 8)
    return false;
  sheet = make_sheet(ihdr.width, ihdr.height);
  const size_t w = ihdr.width, size = w * ihdr.height;
  // Memory bitmaps keep their rows back to back: one decode fills them all.
  return sheet && sheet->line[sheet->h - 1] == sheet->line[0] + size - w &&
         spng_decode_image(ctx.get(), sheet->line[0], size, SPNG_FMT_PNG, 0) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  const bool png = argc == 4 && std::string(argv[3]) == "-png";
  if (argc != 3 && !png) {
    std::printf("syntaxe : pak_floor <name> <dt1> [-png]\n");
    return 1;
  }
  const std::string name = argv[1];
  start_library();
  PALETTE pal;
  library_bitmap_ptr pcx_sheets[sheet_kinds];
  bitmap_ptr png_sheets[sheet_kinds];
  for (int k = 0; k < sheet_kinds; ++k) {
    const std::string sheet = name + "-" + sheet_codes[size_t(k)];
    if (!png)
      pcx_sheets[k].reset(load_pcx((sheet + ".pcx").c_str(), pal));
    else if (!load_png(sheet + ".png", png_sheets[k]))
      return 1;
  }

  struct stat dt1;
  if (stat(argv[2], &dt1) != 0) return 1;
  // One writev of a single 64 KB buffer repeated: the bytes cost their write
  // and no memory of their own (a DT1 of up to 64 MB).
  static char chunk[65536];
  std::vector<iovec> pieces;
  for (off_t left = dt1.st_size; left > 0; left -= off_t(sizeof chunk))
    pieces.push_back({chunk, size_t(std::min<off_t>(left, sizeof chunk))});
  const std::string out = "floor-NEW_" + name + ".dt1";
  const int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (fd < 0 || pieces.size() > IOV_MAX ||
      writev(fd, pieces.data(), int(pieces.size())) != dt1.st_size)
    return 1;
  return close(fd) == 0 ? 0 : 1;
}
