// Sheets read by the colours they show. A paint program may reorder, trim
// or rebuild a sheet's palette, or flatten it to RGB, and the DT1 holds
// indices: so each pixel packs as the game palette's index of the colour
// the modder painted, or the sheet is refused, naming a pixel and its
// colour. Nothing is ever packed on a guess.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "nearest_colour.h"
#include "palette.h"
#include "png_io.h"

// The game palette as sheets are compared with it.
struct game_palette {
  std::string name;  // as messages name it
  std::array<rgb, 256> eight{};  // each entry at the file's 8 bits
  std::array<rgb, 256> six{};    // and at the 6 bits of a PCX sheet
  // The colour 0 that tilerip writes now; old sheets have grey 24 in a PCX
  // and the file's entry 0 in a PNG.
  rgb pcx_background{}, png_background{};
  int darkest = 1;  // the darkest entry a pixel can be, suggested for black
};

game_palette make_game_palette(const std::string& name, const palette_bytes& bytes);

// "(r, g, b)"
std::string colour_text(const rgb& c);

// Whether each channel is an 8-bit value that programs write for a 6-bit
// one, as a PNG made from a PCX sheet has them.
bool eight_of_six(const rgb& c);

// A sheet's own palette, at its file's precision.
struct sheet_palette {
  bool pcx = false;            // compared at 6 bits, colour 0 by its colour
  std::vector<rgb> colours;    // PCX: 0 to 63; PNG: 0 to 255
  std::vector<rgb> shown;      // the same at 8 bits, as a paint program shows them
  std::vector<uint8_t> alpha;  // PNG's tRNS, none when empty; entries past its end are opaque
  uint8_t alpha_of(size_t i) const { return i < alpha.size() ? alpha[i] : 255; }
};

// pal at 6 bits, as the PCX decoder gives it; the 8-bit values come from the file's own
// palette when it backs them.
sheet_palette pcx_sheet_palette(const palette6 pal, const uint8_t* file, size_t size);
sheet_palette png_sheet_palette(const png_colours& colours);

using used_entries = std::array<bool, 256>;
used_entries entries_used(const image8* sheet);

// How colours the game palette lacks are read.
struct colour_rules {
  // Null: refused, naming a pixel. Else each goes to its nearest entry,
  // and a partly transparent pixel is transparent below alpha 128, opaque
  // from it.
  nearest_colour* nearest = nullptr;
  // Each moved pixel's own colour kept, for dithering.
  bool keep_moved = false;
  // A sheet in which nothing is transparent refused as filled; a picture
  // may be opaque throughout.
  bool background_kept = true;
};

// The pixels moved to the nearest entry, and the largest difference.
struct moved_colours {
  int64_t pixels = 0;
  int64_t colours = 0;
  double largest = -1;  // squared OKLab distance; -1 while nothing moved
  rgb from{};
  int to = 0;
  void take(const rgb& c, int index, double distance) {
    if (distance > largest) {
      largest = distance;
      from = c;
      to = index;
    }
  }
};

// A moved pixel's own colour as 0xRRGGBB, every other pixel `not_moved`,
// row after row.
constexpr uint32_t not_moved = 0xFFFFFFFF;
using moved_pixels = std::vector<uint32_t>;

struct colour_reading {
  std::string problem;     // empty when the sheet can be packed
  int64_t renumbered = 0;  // pixels whose index changed
  moved_colours moved;
  moved_pixels originals;  // when kept
};

// Gives each pixel of an indexed sheet the game index of its colour. A
// sheet whose used entries already are the game's colours is left alone.
// A sheet that nothing makes transparent is refused: tilerip always leaves
// colour 0 around the blocks, so the program that saved it filled it.
colour_reading read_by_colour(image8* sheet, const sheet_palette& palette,
                              const game_palette& game, const colour_rules& rules = {});

// The faults of an indexed PNG that are certain without a game palette: a
// used entry other than 0 that tRNS makes transparent, or entry 0 used in a
// file with no tRNS. `used` is the sheet's, worked out here if needed.
std::string check_png_transparency(const image8* sheet, const sheet_palette& palette,
                                   std::optional<used_entries>& used);

// A true-colour PNG read pixel by pixel: alpha 0 is colour 0, partial
// alpha is refused, every other pixel must be one game colour, or the
// background tilerip writes; a sheet without either transparency is refused.
struct truecolour_sheet {
  loaded_image image;     // no bitmap when the file could not be read
  std::string problem;    // a pixel that cannot be packed
  int64_t pixels = 0;     // opaque pixels, each packed by colour
  std::string kind;       // "an RGB", "an RGBA", "a grey", "a grey and alpha"
  moved_colours moved;
  moved_pixels originals;  // when kept
};
truecolour_sheet read_truecolour_png(const uint8_t* data, size_t size, const game_palette& game,
                                     const colour_rules& rules = {});
