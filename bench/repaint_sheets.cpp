// Saves a PNG sheet as two paint programs might: with its palette
// reordered (entry k holds what entry k + 97 held, the transparent entry
// moved with it) and flattened to RGBA. Both still show what the sheet
// showed, so tilepak -pal must pack them to the same DT1 file. With a
// fourth file, the sheet also as a render would be: RGBA with every opaque
// pixel a little off its colour, each channel by -3 to 3 as its place
// chooses, never onto an entry's colour, so that tilepak -nearest moves
// every one.
//
//   repaint_sheets <sheet.png> <reordered.png> <rgba.png> [<render.png>]
#include <spng.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "file_system.h"
#include "image_file.h"
#include "output_file.h"

namespace {

constexpr int shift = 97;

bool save(const std::string& path, const byte_buffer& bytes) {
  output_file f(path);
  return f.open() && f.write(bytes.data(), bytes.size()) && f.commit();
}

byte_buffer reordered(image8* b, const png_colours& colours) {
  png_colours moved;
  for (size_t k = 0; k < 256; ++k)
    moved.entries.push_back(colours.entries[(k + shift) % colours.entries.size()]);
  moved.alpha.assign(256 - shift + 1, 255);
  moved.alpha[256 - shift] = 0;
  for (int y = 0; y < b->h; ++y)
    for (int x = 0; x < b->w; ++x) b->line[y][x] = uint8_t(b->line[y][x] + 256 - shift);
  byte_buffer out;
  write_png(b, moved, [&](const uint8_t* p, size_t n) {
    out.insert(out.end(), p, p + n);
    return true;
  });
  return out;
}

struct ctx_deleter {
  void operator()(spng_ctx* c) const { spng_ctx_free(c); }
};

uint32_t key(const std::array<uint8_t, 3>& c) { return uint32_t(c[0]) << 16 | c[1] << 8 | c[2]; }

// A colour off c by -3 to 3 a channel, not all 0, chosen by `seed`, and
// none of the palette's (`held`, by key).
std::array<uint8_t, 3> off(const std::array<uint8_t, 3>& c, uint32_t seed,
                           const std::vector<bool>& held) {
  for (;; seed = seed * 1103515245u + 12345u) {
    const uint32_t h = (seed * 2654435761u) >> 8;
    const int d[3] = {int(h % 7) - 3, int(h / 7 % 7) - 3, int(h / 49 % 7) - 3};
    if (d[0] == 0 && d[1] == 0 && d[2] == 0) continue;
    std::array<uint8_t, 3> moved{};
    for (size_t k = 0; k < 3; ++k) moved[k] = uint8_t(std::clamp(c[k] + d[k], 0, 255));
    if (!held[key(moved)]) return moved;
  }
}

byte_buffer rgba(image8* b, const png_colours& colours, bool render) {
  byte_buffer pixels;
  pixels.reserve(size_t(b->w) * size_t(b->h) * 4);
  std::vector<bool> held(size_t(1) << 24);
  for (const auto& e : colours.entries) held[key(e)] = true;
  for (int y = 0; y < b->h; ++y)
    for (int x = 0; x < b->w; ++x) {
      const size_t i = b->line[y][x];
      auto c = colours.entries[i];
      if (render && i != 0) c = off(c, uint32_t(x) * 7919u + uint32_t(y) * 104729u, held);
      pixels.insert(pixels.end(), {c[0], c[1], c[2], uint8_t(i == 0 ? 0 : 255)});
    }
  std::unique_ptr<spng_ctx, ctx_deleter> ctx(spng_ctx_new(SPNG_CTX_ENCODER));
  spng_ihdr ihdr{};
  ihdr.width = uint32_t(b->w);
  ihdr.height = uint32_t(b->h);
  ihdr.bit_depth = 8;
  ihdr.color_type = SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
  int error = spng_set_option(ctx.get(), SPNG_ENCODE_TO_BUFFER, 1);
  if (!error) error = spng_set_ihdr(ctx.get(), &ihdr);
  if (!error)
    error = spng_encode_image(ctx.get(), pixels.data(), pixels.size(), SPNG_FMT_PNG,
                              SPNG_ENCODE_FINALIZE);
  size_t size = 0;
  void* png = error ? nullptr : spng_get_png_buffer(ctx.get(), &size, &error);
  if (!png) return {};
  byte_buffer out(static_cast<uint8_t*>(png), static_cast<uint8_t*>(png) + size);
  std::free(png);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 && argc != 5) {
    std::fprintf(stderr,
                 "syntaxe : repaint_sheets <sheet.png> <reordered.png> <rgba.png> [<render.png>]\n");
    return 2;
  }
  palette6 pal;
  byte_buffer file;
  png_colours colours;
  loaded_image sheet = load_image_file(argv[1], pal, file, &colours);
  if (!sheet.bitmap || colours.entries.empty()) {
    std::fprintf(stderr, "can't read %s\n", argv[1]);
    return 1;
  }
  if (argc == 5) {
    const byte_buffer render = rgba(sheet.bitmap.get(), colours, true);
    if (render.empty() || !save(argv[4], render)) {
      std::fprintf(stderr, "can't save %s\n", argv[4]);
      return 1;
    }
  }
  const byte_buffer flat = rgba(sheet.bitmap.get(), colours, false);
  if (flat.empty() || !save(argv[3], flat) ||
      !save(argv[2], reordered(sheet.bitmap.get(), colours))) {
    std::fprintf(stderr, "can't save %s or %s\n", argv[2], argv[3]);
    return 1;
  }
  return 0;
}
