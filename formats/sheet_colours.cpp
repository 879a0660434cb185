#include "sheet_colours.h"

namespace {

constexpr int palette_tail = 769;  // 0x0C, then 256 entries of red, green, blue
constexpr int transparent = 0;

std::string pixel_text(int x, int y) {
  return "the pixel at " + std::to_string(x) + ", " + std::to_string(y);
}

// The 8-bit values that programs write for a 6-bit one s: s << 2, that with
// the top bits repeated (s << 2 | s >> 4), and s * 255 / 63 rounded, which
// is what tilerip's PCX sheets hold. A PNG made from a PCX keeps them.
bool eight_of_six(uint8_t v) {
  const int s = v >> 2;
  return v == s << 2 || v == (s << 2 | s >> 4) || v == (s * 255 + 31) / 63;
}

const rgb old_pcx_background{background_grey, background_grey, background_grey};

// "entries 32 and 64", "entry 202"
std::string entries_text(const std::vector<int>& entries) {
  std::vector<std::string> names;
  for (int e : entries) names.push_back(std::to_string(e));
  std::string text = entries.size() > 1 ? "entries " : "entry ";
  for (size_t i = 0; i < names.size(); ++i) {
    if (i > 0) text += i + 1 == names.size() ? " and " : ", ";
    text += names[i];
  }
  return text;
}

// The entries but 0 that show colour c: at 8 bits, or at 6.
std::vector<int> entries_showing(const rgb& c, bool six, const game_palette& game) {
  std::vector<int> found;
  const rgb key = six ? six_bits(c) : c;
  for (int i = 1; i < 256; ++i)
    if ((six ? game.six : game.eight)[size_t(i)] == key) found.push_back(i);
  return found;
}

// How a sheet's colours are compared with the game's: a PCX at its own 6
// bits; a PNG at 8, and at 6 only where 8 finds nothing in a PNG whose
// colours are all 6 bits written at 8, as in one made from a PCX.
enum class precision { six, eight, eight_then_six };

// Game colours as keys 0xRRGGBB, each to the entry that alone shows it, or
// to colour 0 for a background tilerip writes; at 8 bits in a table of open
// addressing that the 255 entries and the background fill to a quarter, at
// 6 bits in a table of every colour.
class colour_finder {
 public:
  static constexpr int none = -1, several = -2;

  explicit colour_finder(const game_palette& game) : six_(size_t(1) << 18, none) {
    keys_.fill(empty);
    for (size_t i = 1; i < 256; ++i) {
      add(key(game.eight[i]), int(i));
      int16_t& v = six_[key6(game.six[i])];
      v = int16_t(v == none ? int(i) : several);
    }
    // The backgrounds: a PNG's at 8 bits, and both at 6, since a sheet
    // converted from one format to the other keeps its background's
    // colour. Neither is an entry's colour even at 6 bits.
    add(key(game.png_background), transparent);
    six_[key6(game.pcx_background)] = transparent;
    six_[key6(six_bits(game.png_background))] = transparent;
  }

  // The index of colour c; `at_six` tells at which precision it was found.
  int find(const rgb& c, precision p, bool& at_six) const {
    at_six = p == precision::six;
    if (at_six) return six_[key6(six_bits(c))];
    const int at_eight = find8(key(c));
    if (at_eight != none || p == precision::eight) return at_eight;
    at_six = true;
    return six_[key6(six_bits(c))];
  }

  static uint32_t key(const rgb& c) { return uint32_t(c[0]) << 16 | uint32_t(c[1]) << 8 | c[2]; }

 private:
  static constexpr uint32_t size = 1024, empty = 0xFFFFFFFF;
  static uint32_t slot(uint32_t k) { return (k * 2654435761u) >> 22; }
  static size_t key6(const rgb& c) { return size_t(c[0]) << 12 | size_t(c[1]) << 6 | c[2]; }
  int find8(uint32_t k) const {
    for (uint32_t s = slot(k);; s = (s + 1) % size)
      if (keys_[s] == k) return values_[s];
      else if (keys_[s] == empty) return none;
  }
  void add(uint32_t k, int value) {
    uint32_t s = slot(k);
    while (keys_[s] != empty && keys_[s] != k) s = (s + 1) % size;
    if (keys_[s] == k) {
      values_[s] = several;
      return;
    }
    keys_[s] = k;
    values_[s] = int16_t(value);
  }
  std::array<uint32_t, size> keys_{};
  std::array<int16_t, size> values_{};
  std::vector<int16_t> six_;
};

// Why a colour that is not one entry's cannot be packed.
std::string refusal(const rgb& c, bool six, const game_palette& game) {
  const std::vector<int> found = entries_showing(c, six, game);
  const std::string which = " of palette " + game.name;
  if (!found.empty())
    return "which is " + entries_text(found) + which + ": paint it with a colour of its own";
  if (six ? six_bits(c) == game.six[0] : c == game.eight[0]) {
    const int d = game.darkest;
    return "which is colour 0" + which +
           ", transparent in the game: paint it with a colour of the palette, such as entry " +
           std::to_string(d) + " " + colour_text(game.eight[size_t(d)]) +
           ", the darkest, or make it transparent";
  }
  return "which is not in palette " + game.name;
}

// What fills a sheet in which nothing is transparent: the colour at 0, 0,
// where tilerip leaves colour 0 in every sheet (a floor slot's corner, the
// room above the tallest wall).
std::string filled_text(const rgb& c) {
  return "no pixel is transparent: the program that saved it filled the background with "
         "colour " + colour_text(c) +
         ", as Krita's indexed export does; save the sheet again keeping its transparent "
         "background";
}

// An indexed sheet without colour 0 whose corner shows the grey that
// earlier versions gave a PCX's background: a palette rebuilt from such a
// sheet, where nothing tells that grey's pixels from painted ones. Ripping
// again gives the background a colour of its own.
std::string old_background_text(const rgb& shown, const game_palette& game) {
  const std::vector<int> found = entries_showing(shown, true, game);
  return pixel_text(0, 0) + " is colour " + colour_text(shown) + ", which is the background" +
         (found.empty() ? " of sheets from earlier versions of tilerip"
                        : " and " + entries_text(found) + " of palette " + game.name) +
         ": rip the DT1 file again for a background of its own colour";
}

// Entry i as tilerip writes it for this palette, or as earlier versions
// did: an unchanged sheet.
bool written_as_is(const sheet_palette& p, size_t i, const game_palette& game) {
  if (i >= p.colours.size()) return false;
  if (p.pcx && i == 0) return p.colours[0] == old_pcx_background || p.colours[0] == game.pcx_background;
  if (p.pcx) return p.colours[i] == game.six[i];
  if (i == 0) return p.alpha_of(0) == 0;
  return p.alpha_of(i) == 255 && p.colours[i] == game.eight[i];
}

std::string first_pixel_problem(const image8* b, const std::array<bool, 256>& refused,
                                const std::array<std::string, 256>& why) {
  for (int y = 0; y < b->h; ++y)
    for (int x = 0; x < b->w; ++x)
      if (refused[b->line[y][x]]) return pixel_text(x, y) + " " + why[b->line[y][x]];
  return "";
}

bool has_colour_0(const image8* b) {
  for (int y = 0; y < b->h; ++y)
    for (const uint8_t* p = b->line[y]; p != b->line[y] + b->w; ++p)
      if (*p == transparent) return true;
  return false;
}

// An unchanged sheet needs but one pixel of colour 0, mostly its first.
std::string check_background_kept(const image8* b, const sheet_palette& p) {
  if (has_colour_0(b)) return "";
  const size_t corner = b->line[0][0];
  return corner < p.shown.size() ? filled_text(p.shown[corner]) : "";
}

int darkest_entry(const game_palette& game) {
  int best = 1;
  long best_light = -1;
  for (int i = 1; i < 256; ++i) {
    const rgb& c = game.eight[size_t(i)];
    const long light = 299L * c[0] + 587L * c[1] + 114L * c[2];
    if (best_light < 0 || light < best_light) {
      best = i;
      best_light = light;
    }
  }
  return best;
}

}  // namespace

bool eight_of_six(const rgb& c) {
  return eight_of_six(c[0]) && eight_of_six(c[1]) && eight_of_six(c[2]);
}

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
  game.darkest = darkest_entry(game);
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

namespace {

// Pixels of each index, counted branch-free. A sheet is at most 65535 x
// 65535 pixels, fewer than 2^32: a count cannot wrap.
std::array<uint32_t, 256> entry_counts(const image8* b) {
  std::array<uint32_t, 256> count{};
  for (int y = 0; y < b->h; ++y)
    for (const uint8_t* p = b->line[y]; p != b->line[y] + b->w; ++p) ++count[*p];
  return count;
}

// Under the nearest colour's rules a pixel of alpha 128 or more is opaque.
bool opaque(uint8_t alpha, const colour_rules& rules) {
  return alpha == 255 || (rules.nearest && alpha >= 128);
}
bool transparent_alpha(uint8_t alpha, const colour_rules& rules) {
  return alpha == 0 || (rules.nearest && alpha < 128);
}

}  // namespace

used_entries entries_used(const image8* b) {
  const std::array<uint32_t, 256> count = entry_counts(b);
  used_entries used{};
  for (size_t i = 0; i < 256; ++i) used[i] = count[i] != 0;
  return used;
}

colour_reading read_by_colour(image8* b, const sheet_palette& p, const game_palette& game,
                              const colour_rules& rules) {
  const auto background_kept = [&] {
    return rules.background_kept ? check_background_kept(b, p) : std::string();
  };
  // A whole palette as tilerip writes it needs no look at the pixels but
  // one that shows the background is there.
  bool as_is = true;
  for (size_t i = 0; i < 256 && as_is; ++i) as_is = written_as_is(p, i, game);
  if (as_is) return {background_kept(), 0, {}, {}};
  const std::array<uint32_t, 256> count = entry_counts(b);
  used_entries used{};
  for (size_t i = 0; i < 256; ++i) used[i] = count[i] != 0;
  for (size_t i = 0; i < 256 && as_is; ++i) as_is = !used[i] || written_as_is(p, i, game);
  if (as_is) return {background_kept(), 0, {}, {}};

  bool all_six_bit = true;
  for (size_t i = 0; i < 256 && i < p.colours.size(); ++i)
    if (used[i] && p.alpha_of(i) == 255) all_six_bit = all_six_bit && eight_of_six(p.shown[i]);
  const precision compared = p.pcx          ? precision::six
                             : all_six_bit ? precision::eight_then_six
                                           : precision::eight;
  const colour_finder finder(game);
  std::array<uint8_t, 256> to{};
  std::array<bool, 256> refused{}, moved{};
  std::array<std::string, 256> why;
  bool any_refused = false, colour_0 = false;
  colour_reading reading;
  if (rules.nearest) rules.nearest->start_count();
  for (size_t i = 0; i < 256; ++i) {
    if (!used[i]) continue;
    int index = colour_finder::none;
    if (i >= p.colours.size()) {
      why[i] = "is entry " + std::to_string(i) + ", past the " + std::to_string(p.colours.size()) +
               " entries of its palette";
    } else if (transparent_alpha(p.alpha_of(i), rules)) {
      index = transparent;
    } else if (!opaque(p.alpha_of(i), rules)) {
      why[i] = "is colour " + colour_text(p.shown[i]) + " at alpha " +
               std::to_string(p.alpha_of(i)) +
               ", partly transparent: a pixel is either opaque or fully transparent";
    } else {
      bool six = false;
      index = finder.find(p.shown[i], compared, six);
      // Where entries share the colour, the pixel's own index is kept.
      if (index == colour_finder::several) {
        const std::vector<int> found = entries_showing(p.shown[i], six, game);
        for (int e : found)
          if (size_t(e) == i) index = e;
      }
      if (index < 0 && rules.nearest) {
        const nearest_colour::found f = rules.nearest->count(p.shown[i]);
        index = f.index;
        moved[i] = true;
        reading.moved.pixels += count[i];
        if (f.first) {
          ++reading.moved.colours;
          reading.moved.take(p.shown[i], index, f.distance);
        }
      }
      if (index < 0) why[i] = "is colour " + colour_text(p.shown[i]) + ", " + refusal(p.shown[i], six, game);
    }
    refused[i] = index < 0;
    any_refused = any_refused || refused[i];
    colour_0 = colour_0 || index == transparent;
    to[i] = uint8_t(index < 0 ? 0 : index);
  }
  const size_t corner = b->line[0][0];
  if (rules.background_kept && !colour_0 && corner < p.colours.size() &&
      opaque(p.alpha_of(corner), rules)) {
    const bool old_grey = compared != precision::eight &&
                          six_bits(p.shown[corner]) == old_pcx_background;
    reading.problem = old_grey ? old_background_text(p.shown[corner], game)
                               : filled_text(p.shown[corner]);
    return reading;
  }
  if (any_refused) {
    reading.problem = first_pixel_problem(b, refused, why);
    return reading;
  }
  const bool keep = rules.keep_moved && reading.moved.pixels > 0;
  if (keep) reading.originals.assign(size_t(b->w) * size_t(b->h), not_moved);
  for (int y = 0; y < b->h; ++y)
    for (uint8_t* q = b->line[y]; q != b->line[y] + b->w; ++q) {
      if (keep && moved[*q])
        reading.originals[size_t(q - b->line[0])] = colour_finder::key(p.shown[*q]);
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

std::string kind_of(int colour_type) {
  switch (colour_type) {
    case 0: return "a grey";
    case 2: return "an RGB";
    case 4: return "a grey and alpha";
    case 6: return "an RGBA";
    default: return "an indexed";
  }
}

// The first of some pixels in the order of rows, whatever order an
// interlaced file gives them in.
struct first_pixel {
  int x = -1, y = -1;
  rgb colour{};
  bool six = false;
  bool before(int px, int py) const { return y < 0 || py < y || (py == y && px < x); }
  void take(int px, int py, const rgb& c, bool at_six) {
    if (before(px, py)) *this = {px, py, c, at_six};
  }
};

}  // namespace

namespace {

// A pixel found only at 6 bits while every colour before it was 6 bits
// written at 8.
struct found_at_six {
  int32_t x, y;
  uint32_t key;
};
// Past this many, a sheet is read a second time instead.
constexpr size_t max_found_at_six = size_t(1) << 20;

// With six_bits_allowed, a colour found only at 6 bits packs as that
// entry, as in a sheet converted from a PCX; whether the sheet is one is
// known only once a colour that is not 6 bits written at 8 comes, or at
// its end.
truecolour_sheet read_truecolour(const uint8_t* data, size_t size, const game_palette& game,
                                 const colour_rules& rules, bool six_bits_allowed) {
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
  if (b && rules.keep_moved) sheet.originals.assign(size_t(b->w) * size_t(b->h), not_moved);
  if (rules.nearest) rules.nearest->start_count();
  const colour_finder finder(game);
  // The last colour's verdict, kept for the runs of one colour that sheets
  // are made of.
  uint32_t last_key = 0xFFFFFFFF;  // no colour's key
  int last_index = 0;
  bool last_six = false, last_moved = false;
  bool colour_0 = false, all_six_bit = true;
  rgb corner{};
  first_pixel refused, partial, at_six;
  uint8_t partial_alpha = 0;
  // Under the nearest colour's rules, the pixels found at 6 bits before a
  // colour shows the sheet is no PCX's; moved once it does.
  std::vector<found_at_six> unsure;
  bool too_many_unsure = false;
  // A colour moved to its nearest entry, counted once; then each pixel.
  const auto move_colour = [&](const rgb& c) {
    const nearest_colour::found f = rules.nearest->count(c);
    if (f.first) {
      ++sheet.moved.colours;
      sheet.moved.take(c, f.index, f.distance);
    }
    return int(f.index);
  };
  const auto move_pixel = [&](int x, int y, uint32_t k) {
    ++sheet.moved.pixels;
    if (!sheet.originals.empty()) sheet.originals[size_t(y) * size_t(b->w) + size_t(x)] = k;
  };
  auto map_row = [&](int y, int first_x, int step, const uint8_t* row) {
    for (int x = first_x; x < b->w; x += step) {
      const uint8_t* px = row + size_t(x) * 4;
      const rgb c{px[0], px[1], px[2]};
      if (x == 0 && y == 0) corner = c;
      if (transparent_alpha(px[3], rules)) {
        b->line[y][x] = transparent;
        colour_0 = true;
        continue;
      }
      if (!opaque(px[3], rules)) {
        if (partial.before(x, y)) partial_alpha = px[3];
        partial.take(x, y, c, false);
        continue;
      }
      const uint32_t k = colour_finder::key(c);
      if (k != last_key) {
        last_key = k;
        const bool six_bit = ::eight_of_six(c);
        all_six_bit = all_six_bit && six_bit;
        const bool six_allowed = six_bit && six_bits_allowed && (all_six_bit || !rules.nearest);
        last_index = finder.find(c, six_allowed ? precision::eight_then_six : precision::eight,
                                 last_six);
        last_moved = last_index < 0 && rules.nearest;
        if (last_moved) {
          last_six = false;
          last_index = move_colour(c);
        }
      }
      if (last_index < 0) {
        refused.take(x, y, c, last_six);
        continue;
      }
      if (last_six) {
        at_six.take(x, y, c, true);
        if (rules.nearest && unsure.size() < max_found_at_six) unsure.push_back({x, y, k});
        else if (rules.nearest) too_many_unsure = true;
      }
      if (last_moved) move_pixel(x, y, k);
      b->line[y][x] = uint8_t(last_index);
      colour_0 = colour_0 || last_index == transparent;
      ++sheet.pixels;
    }
    return true;
  };
  if (!b || decode_png_rgba(data, size, map_row, reason) != image_fault::none) {
    sheet.image = {};
    sheet.image.fault = image_fault::not_readable;
    sheet.image.reason = b ? reason : "not enough memory";
    return sheet;
  }
  // Colours found only at 6 bits, among colours that are not 6 bits
  // written at 8: not a sheet made from a PCX. Moved to their nearest
  // entries on request: those met before the sheet showed it, or all of
  // them in a second reading when they were too many to keep.
  if (at_six.y >= 0 && !all_six_bit) {
    if (rules.nearest && too_many_unsure) return read_truecolour(data, size, game, rules, false);
    if (rules.nearest) {
      for (const found_at_six& u : unsure) {
        b->line[u.y][u.x] = uint8_t(move_colour({uint8_t(u.key >> 16), uint8_t(u.key >> 8), uint8_t(u.key)}));
        move_pixel(u.x, u.y, u.key);
      }
    } else {
      refused.take(at_six.x, at_six.y, at_six.colour, false);
    }
  }
  if (rules.background_kept && !colour_0 && partial.y < 0) {
    sheet.problem = filled_text(corner);
  } else if (partial.y >= 0 && (refused.y < 0 || refused.before(partial.x, partial.y))) {
    sheet.problem = pixel_text(partial.x, partial.y) + " is colour " +
                    colour_text(partial.colour) + " at alpha " + std::to_string(partial_alpha) +
                    ", partly transparent: a pixel is either opaque or fully transparent";
  } else if (refused.y >= 0) {
    sheet.problem = pixel_text(refused.x, refused.y) + " is colour " +
                    colour_text(refused.colour) + ", " +
                    refusal(refused.colour, refused.six, game);
  }
  return sheet;
}

}  // namespace

truecolour_sheet read_truecolour_png(const uint8_t* data, size_t size, const game_palette& game,
                                     const colour_rules& rules) {
  return read_truecolour(data, size, game, rules, true);
}
