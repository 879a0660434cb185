// The floor under tilepak's run time: what any builder on this library must
// pay for the same output, and nothing of ours.
//
//   pak_floor <name> <dt1>
//     loads the sheets <name>-xx.pcx with load_pcx and keeps them all, as
//     tilepak does, then writes floor-NEW_<name>.dt1, as many bytes as <dt1>,
//     in one write.
#include <allegro.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "block_table.h"
#include "pcx_io.h"
#include "stdio_file.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::printf("syntaxe : pak_floor <name> <dt1>\n");
    return 1;
  }
  const std::string name = argv[1];
  start_library();
  PALETTE pal;
  bitmap_ptr sheets[sheet_kinds];
  for (int k = 0; k < sheet_kinds; ++k)
    sheets[k].reset(load_pcx((name + "-" + sheet_codes[size_t(k)] + ".pcx").c_str(), pal));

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
