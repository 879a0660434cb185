// A sheet or a picture read by the colours it shows into the game
// palette's indices: each colour the palette holds as that entry, and a
// colour it lacks refused, or on request moved to its nearest entry,
// dithered within each block if asked. tilepak's sheets, the page's mapped
// sheets and imported pictures all come through here, so they agree byte
// for byte.
#pragma once

#include <string>
#include <vector>

#include "image_file.h"
#include "sheet_colours.h"

// A block's place on its sheet, as its table row gives it.
struct block_place {
  int kind;  // sheet_kind
  int64_t x, y;
};

struct mapping_rules {
  nearest_colour* nearest = nullptr;  // null: colours the palette lacks are refused
  bool dither = false;                // within each of `blocks`
  std::vector<block_place> blocks;
  bool keep_originals = false;        // each moved pixel's own colour, in the result
  bool background_kept = true;        // false for a picture, which may be opaque throughout
  std::string noun = "sheet";         // what messages call the file
};

struct mapped_sheet {
  bitmap_ptr bitmap;               // game indices; null when refused
  std::string problem;             // the refusal, naming the file
  std::vector<std::string> lines;  // what tilepak prints of it, each ending in "\n"
  moved_colours moved;
  std::string moved_line;          // the last of them when colours moved, else ""
  bool dithered = false;
  moved_pixels originals;          // when kept and some pixel moved
};

// `image` as load_image_file or decode_image gave it from `file`, with the
// palette and PNG colours they filled.
mapped_sheet map_sheet(const std::string& name, loaded_image image, const byte_buffer& file,
                       const palette6 pal, const png_colours& colours,
                       const game_palette& game, const mapping_rules& rules);

// "<noun> <name> is not a 256 color image: ..." or "... could not be
// loaded: ...".
std::string load_problem(const std::string& noun, const std::string& name,
                         const loaded_image& image);

// "<noun> <name>: 34650 pixels of 1203 colours moved to the nearest entry
// of palette p.dat; the largest difference, 9.1% of black to white, is
// (12, 200, 7) to entry 87 (30, 180, 20)\n"
std::string moved_line(const std::string& noun, const std::string& name,
                       const moved_colours& moved, const game_palette& game, bool dithered);

// Floyd-Steinberg error diffusion over each block's own pixels, in reading
// order, in linear light: a moved pixel's error goes only to its moved
// neighbours in the same block, never across blocks nor to a pixel of a
// colour the palette holds or a transparent one. Blocks that overlap are
// dithered in turn, the later over the earlier.
void dither_blocks(image8* sheet, const moved_pixels& originals,
                   const std::vector<block_place>& blocks, nearest_colour& nearest);

// What moved among the pixels that `inside` holds (all when it is null):
// each pixel's own colour against the entry it has now, dithered or not.
moved_colours moved_within(const image8* sheet, const moved_pixels& originals,
                           const std::vector<bool>* inside, const nearest_colour& nearest);

// The pixels of a floor block's 25 diamonds: row y of its 160 x 80 box
// from x first to last, both included; a row with first > last is empty.
struct pixel_span {
  int first, last;
};
const std::array<pixel_span, 80>& floor_spans();
