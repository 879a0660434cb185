// The floor under tilerip's run time: what any extractor on this library
// must pay for the same output, and nothing of ours.
//
//   rip_floor prepare <name>
//     once, before timing: dumps the pixels of the sheets <name>-xx.pcx that
//     tilerip wrote into <name>-xx.raw (width, height, then the rows).
//   rip_floor <name>.dt1 <palette.dat> <name> [-png]
//     reads the whole DT1 file and keeps it, as tilerip does; then, one sheet
//     at a time, creates and clears a bitmap of the same size, fills it with
//     the same pixels by copying its dump into the bitmap's rows (a plain
//     copy where tilerip decodes), saves it with the library's save_pcx as
//     floor-<name>-xx.pcx and destroys it; last, writes floor-<name>.txt as
//     large as <name>.txt. The sheets come out byte for byte as tilerip's.
//     With -png each sheet goes instead through the writer tilerip -png
//     uses (write_png), to floor-<name>-xx.png, and comes out byte for
//     byte as tilerip -png's.
#include <sys/mman.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "block_table.h"
#include "palette.h"
#include "image_file.h"
#include "library.h"
#include "library_images.h"
#include "pcx_io.h"
#include "png_io.h"
#include "file_system.h"

namespace {

std::string sheet_file(const std::string& name, int kind, const char* extension) {
  return name + "-" + sheet_codes[size_t(kind)] + extension;
}

int prepare(const std::string& name) {
  for (int k = 0; k < sheet_kinds; ++k) {
    palette6 pal;
    const bitmap_ptr sheet = load_image_file(sheet_file(name, k, ".pcx"), pal).bitmap;
    if (!sheet) continue;
    stdio_file out(std::fopen(sheet_file(name, k, ".raw").c_str(), "wb"));
    const int32_t size[2] = {sheet->w, sheet->h};
    bool ok = out && std::fwrite(size, sizeof size, 1, out.get()) == 1;
    for (int y = 0; ok && y < sheet->h; ++y)
      ok = std::fwrite(sheet->line[y], 1, size_t(sheet->w), out.get()) == size_t(sheet->w);
    if (!ok || std::fflush(out.get()) != 0) {
      std::printf("can't write %s\n", sheet_file(name, k, ".raw").c_str());
      return 1;
    }
  }
  return 0;
}

// The dump mapped a megabyte at a time and copied into the bitmap's rows,
// which a memory bitmap keeps back to back: cheaper than reading it, so the
// floor stays as low as a plain copy can be, and the mapping adds no more
// than a megabyte to the peak memory. The library's bitmaps and the
// project's alike.
template <class bitmap>
bool fill_from_dump(const std::string& path, bitmap* sheet) {
  const size_t w = size_t(sheet->w), h = size_t(sheet->h), header = 8;
  if (sheet->line[h - 1] != sheet->line[0] + (h - 1) * w) return false;
  stdio_file dump(std::fopen(path.c_str(), "rb"));
  if (!dump) return false;
  const size_t end = header + w * h, window = size_t(1) << 20;
  for (size_t at = 0; at < end; at += window) {
    const size_t n = std::min(window, end - at);
    void* map = mmap(nullptr, n, PROT_READ, MAP_PRIVATE | MAP_POPULATE,
                     fileno(dump.get()), off_t(at));
    if (map == MAP_FAILED) return false;
    const size_t skip = at < header ? header - at : 0;
    std::memcpy(sheet->line[0] + (at + skip - header),
                static_cast<const uint8_t*>(map) + skip, n - skip);
    munmap(map, n);
  }
  return true;
}

// Through a plain stream, as tilerip's output file writes.
bool save_png(const std::string& path, const image8* sheet, const png_colours& colours) {
  stdio_file out(std::fopen(path.c_str(), "wb"));
  if (!out) return false;
  const byte_sink sink = [&out](const uint8_t* p, size_t n) {
    return std::fwrite(p, 1, n, out.get()) == n;
  };
  return write_png(sheet, colours, sink) && std::fclose(out.release()) == 0;
}

int run(const std::string& dt1_path, const std::string& palette_path,
        const std::string& name, bool png) {
  palette6 ours;
  palette_bytes bytes;
  if (png ? !read_palette_bytes(palette_path, bytes) : !read_palette_file(palette_path, ours)) {
    std::printf("can't open palette : %s\n", palette_path.c_str());
    return 1;
  }
  PALETTE pal;
  library_palette(ours, pal);
  const png_colours colours = png ? png_colours_from_bytes(bytes) : png_colours{};
  const char* extension = png ? ".png" : ".pcx";
  std::vector<unsigned char> dt1;
  if (read_input_file(dt1_path, dt1) != input_fault::none) {
    std::printf("can't open %s\n", dt1_path.c_str());
    return 1;
  }
  start_library();
  for (int k = 0; k < sheet_kinds; ++k) {
    const std::string dump = sheet_file(name, k, ".raw");
    int32_t size[2];
    {
      stdio_file f(std::fopen(dump.c_str(), "rb"));
      if (!f) continue;
      if (std::fread(size, sizeof size, 1, f.get()) != 1) return 1;
    }
    const std::string out = "floor-" + sheet_file(name, k, extension);
    bool filled, saved;
    if (png) {
      const bitmap_ptr sheet = make_sheet(size[0], size[1]);
      filled = sheet && fill_from_dump(dump, sheet.get());
      saved = filled && save_png(out, sheet.get(), colours);
    } else {
      const library_bitmap_ptr sheet(create_bitmap_ex(8, size[0], size[1]));
      if (sheet) clear_bitmap(sheet.get());
      filled = sheet && fill_from_dump(dump, sheet.get());
      saved = filled && save_pcx(out.c_str(), sheet.get(), pal) == 0;
    }
    if (!filled) {
      std::printf("can't fill %s\n", out.c_str());
      return 1;
    }
    if (!saved) {
      std::printf("can't save %s\n", out.c_str());
      return 1;
    }
  }
  struct stat table;
  if (stat((name + ".txt").c_str(), &table) != 0) return 1;
  const std::string text(size_t(table.st_size), '\t');
  stdio_file out(std::fopen(("floor-" + name + ".txt").c_str(), "wb"));
  if (!out || std::fwrite(text.data(), 1, text.size(), out.get()) != text.size()) return 1;
  return std::fclose(out.release()) == 0 && !dt1.empty() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "prepare") return prepare(argv[2]);
  const bool png = argc == 5 && std::string(argv[4]) == "-png";
  if (argc == 4 || png) return run(argv[1], argv[2], argv[3], png);
  std::printf("syntaxe : rip_floor prepare <name> | "
              "rip_floor <name>.dt1 <palette.dat> <name> [-png]\n");
  return 1;
}
