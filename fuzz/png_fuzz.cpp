// PNG sheets. Bytes that start as a PNG go to the loader, which must load
// what IHDR claims or refuse with a reason, and what loads must come back
// the same through the writer; then to tilepak's reading by colour, which
// must give each pixel a game index showing its colour, or refuse, and with
// the nearest colour the same, or a colour it lacks its nearest entry. Other
// bytes choose a sheet, its colours and a game palette made of them (so
// duplicates and reorderings are common) for the writer and the reading by
// colour.
#include <cstdint>
#include <cstdlib>

#include "checks.h"
#include "input.h"
#include "png_io.h"
#include "sheet_colours.h"

namespace {

// Entries 0, 32 and 64 black, 15 grey 24 at 6 bits, the rest distinct.
const game_palette& fixed_game() {
  static const game_palette game = [] {
    palette_bytes bytes{};
    for (int i = 0; i < 256; ++i) {
      const bool black = i == 0 || i == 32 || i == 64;
      bytes[size_t(3 * i)] = black ? 0 : i == 15 ? 96 : 128;
      bytes[size_t(3 * i + 1)] = black ? 0 : i == 15 ? 96 : uint8_t((i >> 4) << 4 | 8);
      bytes[size_t(3 * i + 2)] = black ? 0 : i == 15 ? 96 : uint8_t((i & 15) << 4 | 8);
    }
    return make_game_palette("fuzz.dat", bytes);
  }();
  return game;
}

// Read by colour, each pixel keeps the colour it showed.
void check_read_by_colour(image8* sheet, const png_colours& colours, const game_palette& game) {
  bitmap_ptr copy = copy_of(sheet);
  const sheet_palette p = png_sheet_palette(colours);
  const colour_reading r = read_by_colour(copy.get(), p, game);
  if (r.problem.empty()) check_kept_colours(sheet, copy.get(), p, game, r.renumbered);
  check_nearest(sheet, p, game, r, copy.get());
}

// With the nearest colour, what packs without it packs the same; every
// moved pixel gets the nearest entry of its colour, never 0.
void check_truecolour_nearest(const uint8_t* data, size_t size, const truecolour_sheet& plain) {
  const game_palette& game = fixed_game();
  nearest_colour nearest(game.eight);
  colour_rules rules;
  rules.nearest = &nearest;
  rules.keep_moved = true;
  const truecolour_sheet s = read_truecolour_png(data, size, game, rules);
  check(bool(s.image.bitmap) == bool(plain.image.bitmap));
  if (!s.image.bitmap) return;
  if (plain.problem.empty()) {
    check(s.problem.empty() && s.moved.pixels == 0 &&
          same_pixels(s.image.bitmap.get(), plain.image.bitmap.get()));
    return;
  }
  if (!s.problem.empty()) return;
  const image8* b = s.image.bitmap.get();
  int64_t moved = 0;
  for (int y = 0; y < b->h; ++y)
    for (int x = 0; x < b->w; ++x) {
      const uint32_t o = s.originals[size_t(y) * size_t(b->w) + size_t(x)];
      if (o == not_moved) continue;
      ++moved;
      const rgb c{uint8_t(o >> 16), uint8_t(o >> 8), uint8_t(o)};
      check(b->line[y][x] != 0 && b->line[y][x] == nearest.search(oklab_of(c)));
    }
  check(moved == s.moved.pixels);
}

void check_truecolour(const uint8_t* data, size_t size) {
  const truecolour_sheet s = read_truecolour_png(data, size, fixed_game());
  check_truecolour_nearest(data, size, s);
  if (!s.image.bitmap) {
    check(s.image.fault != image_fault::none && !s.image.reason.empty());
    return;
  }
  const image8* b = s.image.bitmap.get();
  check(int64_t(b->w) == be32(data + 16) && int64_t(b->h) == be32(data + 20));
  if (!s.problem.empty()) return;
  // Each pixel as the file shows it: transparent is colour 0, an opaque
  // pixel its game colour, or a background tilerip writes.
  const game_palette& game = fixed_game();
  std::string reason;
  const rgba_row row = [&](int y, int first_x, int step, const uint8_t* rgba) {
    for (int x = first_x; x < b->w; x += step) {
      const uint8_t* px = rgba + 4 * size_t(x);
      const rgb c{px[0], px[1], px[2]};
      const size_t now = b->line[y][x];
      const bool six = eight_of_six(c);
      if (px[3] == 0)
        check(now == 0);
      else if (now == 0)
        check(c == game.png_background ||
              (six && (six_bits(c) == game.pcx_background ||
                       six_bits(c) == six_bits(game.png_background))));
      else
        check(c == game.eight[now] || (six && six_bits(c) == game.six[now]));
    }
    return true;
  };
  check(decode_png_rgba(data, size, row, reason) == image_fault::none);
}

// Written and read again: the same indices and colours.
void check_round_trip(image8* b, const png_colours& colours) {
  byte_buffer file;
  check(write_png(b, colours, [&](const uint8_t* p, size_t n) {
    file.insert(file.end(), p, p + n);
    return true;
  }));
  palette6 pal;
  png_colours back;
  const loaded_image image = decode_png(file.data(), file.size(), pal, &back);
  check(image.bitmap && same_pixels(b, image.bitmap.get()));
  check(back.entries == colours.entries && back.alpha == colours.alpha);
}

void load(const uint8_t* data, size_t size) {
  palette6 pal;
  png_colours colours;
  const loaded_image image = decode_png(data, size, pal, &colours);
  if (!image.bitmap) {
    check(image.fault != image_fault::none && !image.reason.empty());
    if (image.fault == image_fault::not_256_colours) check_truecolour(data, size);
    return;
  }
  check_read_by_colour(image.bitmap.get(), colours, fixed_game());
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
  // A game palette of the sheet's own colours, in an order the rest chooses.
  palette_bytes bytes{};
  for (size_t i = 0; i < 256; ++i) {
    const auto& c = colours.entries[in.u8() % colours.entries.size()];
    bytes[3 * i] = c[2];
    bytes[3 * i + 1] = c[1];
    bytes[3 * i + 2] = c[0];
  }
  check_read_by_colour(b.get(), colours, make_game_palette("fuzz.dat", bytes));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (is_png(data, size))
    load(data, size);
  else
    write(data, size);
  return 0;
}
