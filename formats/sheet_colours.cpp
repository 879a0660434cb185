#include "sheet_colours.h"

namespace {

constexpr int palette_tail = 769;  // 0x0C, then 256 entries of red, green, blue
constexpr int transparent = 0;

std::string pixel_text(int x, int y) {
  return "the pixel at " + std::to_string(x) + ", " + std::to_string(y);
}

// "entries 32 and 64", "the background and entry 202"
std::string entries_text(const std::vector<int>& entries) {
  std::vector<std::string> names;
  const bool background = entries.front() == transparent;
  const size_t plain = entries.size() - (background ? 1 : 0);
  for (int e : entries)
    if (e != transparent) names.push_back(std::to_string(e));
  std::string text = background ? "the background" : "";
  if (plain > 0) text += std::string(background ? " and " : "") + (plain > 1 ? "entries " : "entry ");
  for (size_t i = 0; i < names.size(); ++i) {
    if (i > 0) text += i + 1 == names.size() ? " and " : ", ";
    text += names[i];
  }
  return text;
}

// The end of a refusal: why the colour's game index cannot be known. An
// earlier version gave colour 0 a colour that entries share; a new rip gives
// it one of its own, so an indexed sheet keeps such a colour's index, and
// in a true-colour sheet the colour is then one entry's.
std::string where_in_palette(const std::vector<int>& found, const game_palette& game,
                             bool indexed) {
  if (found.empty()) return "not in palette " + game.name;
  const std::string text = entries_text(found) + " of palette " + game.name;
  const bool old_background = found.front() == transparent;
  if (old_background && (indexed || found.size() == 2))
    return text + ": rip the DT1 file again for a background of its own colour";
  return text + ": paint it with a colour of its own";
}

// The game indices that show colour c in a sheet of this precision: the
// entries of that colour and, for a colour 0 tilerip writes or wrote, 0.
std::vector<int> game_entries(const rgb& c, bool pcx, const game_palette& game) {
  std::vector<int> found;
  const rgb old_background =
      pcx ? rgb{background_grey, background_grey, background_grey} : game.eight[0];
  const rgb background = pcx ? game.pcx_background : game.png_background;
  if (c == old_background || c == background) found.push_back(transparent);
  const std::array<rgb, 256>& colours = pcx ? game.six : game.eight;
  for (int i = 1; i < 256; ++i)
    if (colours[size_t(i)] == c) found.push_back(i);
  return found;
}

// Entry i as tilerip writes it for this palette: an unchanged sheet.
bool written_as_is(const sheet_palette& p, size_t i, const game_palette& game) {
  if (i >= p.colours.size()) return false;
  if (p.pcx && i == 0) {
    const std::vector<int> found = game_entries(p.colours[0], true, game);
    return !found.empty() && found.front() == transparent;
  }
  if (p.pcx) return p.colours[i] == game.six[i];
  if (i == 0) return p.alpha_of(0) == 0;
  return p.alpha_of(i) == 255 && p.colours[i] == game.eight[i];
}

// Where entry i goes, or -1 with the reason, less its pixel, in `why`.
int game_index(const sheet_palette& p, size_t i, const game_palette& game, std::string& why) {
  if (i >= p.colours.size()) {
    why = "is entry " + std::to_string(i) + ", past the " + std::to_string(p.colours.size()) +
          " entries of its palette";
    return -1;
  }
  const uint8_t alpha = p.alpha_of(i);
  if (alpha == 0) return transparent;
  const std::string colour = "is colour " + colour_text(p.shown[i]);
  if (alpha != 255) {
    why = colour + " at alpha " + std::to_string(alpha) +
          ", partly transparent: a pixel is either opaque or fully transparent";
    return -1;
  }
  const std::vector<int> found = game_entries(p.colours[i], p.pcx, game);
  if (found.size() == 1) return found[0];
  for (int e : found)
    if (size_t(e) == i) return e;
  why = colour + ", which is " + where_in_palette(found, game, true);
  return -1;
}

std::string first_pixel_problem(const image8* b, const std::array<bool, 256>& refused,
                                const std::array<std::string, 256>& why) {
  for (int y = 0; y < b->h; ++y)
    for (int x = 0; x < b->w; ++x)
      if (refused[b->line[y][x]]) return pixel_text(x, y) + " " + why[b->line[y][x]];
  return "";
}

}  // namespace

std::string colour_text(const rgb& c) {
  return "(" + std::to_string(c[0]) + ", " + std::to_string(c[1]) + ", " +
         std::to_string(c[2]) + ")";
}

game_palette make_game_palette(const std::string& name, const palette_bytes& bytes) {
  game_palette game;
  game.name = name;
  for (int i = 0; i < 256; ++i) {
    game.eight[size_t(i)] = colour_of(bytes, i);
    game.six[size_t(i)] = six_bits(game.eight[size_t(i)]);
  }
  game.pcx_background = pcx_background(bytes);
  game.png_background = png_background(bytes);
  return game;
}

sheet_palette pcx_sheet_palette(const palette6 pal, const uint8_t* file, size_t size) {
  sheet_palette p;
  p.pcx = true;
  const uint8_t* tail = size >= size_t(palette_tail) && file[size - palette_tail] == 0x0C
                            ? file + size - palette_tail + 1
                            : nullptr;
  for (size_t i = 0; i < palette_size; ++i) {
    const rgb c{uint8_t(pal[i].r), uint8_t(pal[i].g), uint8_t(pal[i].b)};
    p.colours.push_back(c);
    rgb shown{};
    for (size_t k = 0; k < 3; ++k) shown[k] = uint8_t(c[k] << 2 | c[k] >> 4);
    if (tail) {
      const rgb file_colour{tail[3 * i], tail[3 * i + 1], tail[3 * i + 2]};
      if (six_bits(file_colour) == c) shown = file_colour;
    }
    p.shown.push_back(shown);
  }
  return p;
}

sheet_palette png_sheet_palette(const png_colours& colours) {
  sheet_palette p;
  p.colours = colours.entries;
  p.shown = colours.entries;
  p.alpha = colours.alpha;
  return p;
}

used_entries entries_used(const image8* b) {
  // Counting is branch-free; the flags follow from the counts.
  std::array<uint32_t, 256> count{};
  for (int y = 0; y < b->h; ++y)
    for (const uint8_t* p = b->line[y]; p != b->line[y] + b->w; ++p) ++count[*p];
  used_entries used{};
  for (size_t i = 0; i < 256; ++i) used[i] = count[i] != 0;
  return used;
}

colour_reading read_by_colour(image8* b, const sheet_palette& p, const game_palette& game) {
  // A whole palette as tilerip writes it needs no look at the pixels.
  bool as_is = true;
  for (size_t i = 0; i < 256 && as_is; ++i) as_is = written_as_is(p, i, game);
  if (as_is) return {};
  const used_entries used = entries_used(b);
  for (size_t i = 0; i < 256 && as_is; ++i) as_is = !used[i] || written_as_is(p, i, game);
  if (as_is) return {};

  std::array<uint8_t, 256> to{};
  std::array<bool, 256> refused{};
  std::array<std::string, 256> why;
  bool any_refused = false;
  for (size_t i = 0; i < 256; ++i) {
    if (!used[i]) continue;
    const int index = game_index(p, i, game, why[i]);
    refused[i] = index < 0;
    any_refused |= refused[i];
    to[i] = uint8_t(index < 0 ? 0 : index);
  }
  colour_reading reading;
  if (any_refused) {
    reading.problem = first_pixel_problem(b, refused, why);
    return reading;
  }
  for (int y = 0; y < b->h; ++y)
    for (uint8_t* q = b->line[y]; q != b->line[y] + b->w; ++q) {
      reading.renumbered += to[*q] != *q;
      *q = to[*q];
    }
  return reading;
}

std::string check_png_transparency(const image8* b, const sheet_palette& p,
                                   std::optional<used_entries>& used) {
  bool only_entry_0 = p.alpha_of(0) == 0;
  for (size_t i = 1; i < p.alpha.size() && only_entry_0; ++i) only_entry_0 = p.alpha[i] == 255;
  if (only_entry_0) return "";
  if (!used) used = entries_used(b);
  std::array<bool, 256> refused{};
  std::array<std::string, 256> why;
  bool any = false;
  for (size_t i = 0; i < 256; ++i) {
    if (!(*used)[i] || i >= p.colours.size()) continue;
    if (i != 0 && p.alpha_of(i) != 255) {
      why[i] = "is entry " + std::to_string(i) + ", which the file makes " +
               (p.alpha_of(i) == 0 ? "transparent" : "partly transparent") +
               " but which packs as colour " + std::to_string(i);
      refused[i] = any = true;
    } else if (i == 0 && p.alpha.empty()) {
      why[i] = "is entry 0, which the file shows as colour " + colour_text(p.shown[0]) +
               " but which packs as transparent";
      refused[i] = any = true;
    }
  }
  if (!any) return "";
  return first_pixel_problem(b, refused, why) +
         "; name the game palette with -pal to pack it by colour";
}

namespace {

// Game colours at 8 bits as keys 0xRRGGBB, in a table of open addressing
// that the 255 colours and 2 backgrounds fill to at most a quarter.
class colour_table {
 public:
  static constexpr int none = -1, several = -2;

  explicit colour_table(const game_palette& game) : game_(game) {
    keys_.fill(empty);
    for (int i = 0; i < 256; ++i) {
      add(key(game.eight[size_t(i)]));
    }
    add(key(game.png_background));
  }
  int find(uint32_t k) const {
    for (uint32_t s = slot(k);; s = (s + 1) % size)
      if (keys_[s] == k) return values_[s];
      else if (keys_[s] == empty) return none;
  }

  static uint32_t key(const rgb& c) { return uint32_t(c[0]) << 16 | uint32_t(c[1]) << 8 | c[2]; }

 private:
  static constexpr uint32_t size = 1024, empty = 0xFFFFFFFF;
  static uint32_t slot(uint32_t k) { return (k * 2654435761u) >> 22; }
  void add(uint32_t k) {
    uint32_t s = slot(k);
    while (keys_[s] != empty && keys_[s] != k) s = (s + 1) % size;
    if (keys_[s] == k) return;
    keys_[s] = k;
    const std::vector<int> found = game_entries(
        {uint8_t(k >> 16), uint8_t(k >> 8), uint8_t(k)}, false, game_);
    values_[s] = found.size() == 1 ? found[0] : several;
  }
  const game_palette& game_;
  std::array<uint32_t, size> keys_{};
  std::array<int16_t, size> values_{};
};

std::string kind_of(int colour_type) {
  switch (colour_type) {
    case 0: return "a grey";
    case 2: return "an RGB";
    case 4: return "a grey and alpha";
    case 6: return "an RGBA";
    default: return "an indexed";
  }
}

}  // namespace

truecolour_sheet read_truecolour_png(const uint8_t* data, size_t size, const game_palette& game) {
  truecolour_sheet sheet;
  std::string reason;
  if (check_png(data, size, reason) == image_fault::not_readable) {
    sheet.image.fault = image_fault::not_readable;
    sheet.image.reason = reason;
    return sheet;
  }
  // IHDR, checked: width at byte 16, height at 20, colour type at 25.
  sheet.kind = kind_of(data[25]);
  sheet.image.bitmap = make_sheet(be32(data + 16), be32(data + 20));
  image8* b = sheet.image.bitmap.get();
  const colour_table table(game);
  uint32_t last_key = 0xFFFFFFFF;  // no colour's key
  int last_index = 0;
  auto map_row = [&](int y, int first_x, int step, const uint8_t* row) {
    for (int x = first_x; x < b->w; x += step) {
      const uint8_t* px = row + size_t(x) * 4;
      if (px[3] == 0) {
        b->line[y][x] = transparent;
        continue;
      }
      const rgb c{px[0], px[1], px[2]};
      if (px[3] != 255) {
        sheet.problem = pixel_text(x, y) + " is colour " + colour_text(c) + " at alpha " +
                        std::to_string(px[3]) +
                        ", partly transparent: a pixel is either opaque or fully transparent";
        return false;
      }
      const uint32_t k = colour_table::key(c);
      if (k != last_key) {
        last_key = k;
        last_index = table.find(k);
      }
      if (last_index < 0) {
        sheet.problem = pixel_text(x, y) + " is colour " + colour_text(c) + ", which is " +
                        where_in_palette(game_entries(c, false, game), game, false);
        return false;
      }
      b->line[y][x] = uint8_t(last_index);
      ++sheet.pixels;
    }
    return true;
  };
  if (!b || decode_png_rgba(data, size, map_row, reason) != image_fault::none) {
    sheet.image = {};
    sheet.image.fault = image_fault::not_readable;
    sheet.image.reason = b ? reason : "not enough memory";
    sheet.problem.clear();
  }
  return sheet;
}
