/*
 * Turns a decoded sheet or picture into game-palette indices. map_sheet takes one of two paths: a
 * PNG that the loader refused as not 256 colours is re-read from its truecolour pixels, and any
 * other image is read by the colours its own palette shows. Either way, each moved pixel's own
 * colour is gathered in originals. When a nearest colour, dithering and blocks are all given,
 * dither_blocks rewrites each block's moved pixels from those originals, and moved_within then
 * recounts what moved, so the reported line describes the dithered result. floor_spans supplies
 * the diamond outline that a floor block's dither keeps to.
 */
#include "sheet_mapping.h"

#include <algorithm>

#include "block_builders.h"
#include "block_table.h"
#include "subtile.h"

namespace {

// The singular noun is used only when n is exactly 1, so 0 and 2 both take the plural: counted(1,
// "pixel", "pixels") gives "1 pixel".
std::string counted(int64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Unpacks a key held as 0xRRGGBB into its three channels, so 0x0CC807 gives (12, 200, 7).
rgb colour_of_key(uint32_t k) { return {uint8_t(k >> 16), uint8_t(k >> 8), uint8_t(k)}; }

}  // namespace

// The verb depends on whether the pixels were dithered. The target entry's colour comes from
// game.eight at the index the largest move went to.
std::string moved_line(const std::string& noun, const std::string& name,
                       const moved_colours& moved, const game_palette& game, bool dithered) {
  return noun + " " + name + ": " + counted(moved.pixels, "pixel", "pixels") + " of " +
         counted(moved.colours, "colour", "colours") +
         (dithered ? " dithered with the entries of palette " : " moved to the nearest entry of palette ") +
         game.name + "; the largest difference, " + percent_text(moved.largest) +
         "% of black to white, is " + colour_text(moved.from) + " to entry " +
         std::to_string(moved.to) + " " + colour_text(game.eight[size_t(moved.to)]) + "\n";
}

namespace {

// A block's pixels: rows from its box's top, each a span of its 160 columns.
struct block_shape {
  // The box's origin on the sheet, and how many rows of it the dither walks.
  int64_t top, left;
  int64_t rows;
  bool floor;
  // r must be below 80 for a floor block. Floor rows keep to the diamond outline, and wall rows
  // take every column from 0 to floor_width - 1.
  pixel_span span(int64_t r) const {
    return floor ? floor_spans()[size_t(r)] : pixel_span{0, floor_width - 1};
  }
};

// A wall's row count is the sheet height rounded up to whole cells, counted from y. It can
// therefore run past the sheet's bottom; original() reports those pixels as not moved, so they are
// skipped.
block_shape shape_of(const block_place& p, const image8* sheet) {
  if (p.kind == sheet_fa || p.kind == sheet_fs) return {p.y, p.x, 80, true};
  // The wall builders scan whole cells from y down the sheet's height.
  const int64_t cells = (int64_t(sheet->h) + cell_size - 1) / cell_size;
  return {p.y, p.x, cells * cell_size, false};
}

// originals holds one key per sheet pixel in row-major order, with not_moved where the palette
// already held the colour.
struct dither_pass {
  image8* sheet;
  const moved_pixels& originals;
  nearest_colour& nearest;

  // A pixel off the sheet counts as not moved, so no error ever flows past an edge.
  uint32_t original(int64_t x, int64_t y) const {
    if (x < 0 || y < 0 || x >= sheet->w || y >= sheet->h) return not_moved;
    return originals[size_t(y) * size_t(sheet->w) + size_t(x)];
  }

  // Whether error may go to column i of row r.
  bool takes(const block_shape& s, int64_t r, int64_t i) const {
    // Error is refused past the block's last row, outside the row's span, and by any pixel whose
    // colour the palette already held.
    if (r >= s.rows) return false;
    const pixel_span span = s.span(r);
    return i >= span.first && i <= span.last && original(s.left + i, s.top + r) != not_moved;
  }

  // Works row by row, carrying two error buffers: one for the current row and one for the row
  // below.
  void run(const block_shape& s) {
    // Three channels of columns -1 to 160 for this row and the next.
    constexpr size_t width = floor_width + 2;
    std::vector<double> here(3 * width), below(3 * width);
    // Column i lives at slot i + 1, so column -1 has room.
    const auto at = [](std::vector<double>& row, int64_t i) { return &row[3 * size_t(i + 1)]; };
    for (int64_t r = 0; r < s.rows; ++r) {
      // After the swap, below holds the row just finished, so it must be zeroed before it collects
      // the next row's error.
      std::fill(below.begin(), below.end(), 0.0);
      const pixel_span span = s.span(r);
      for (int64_t i = span.first; i <= span.last; ++i) {
        const uint32_t o = original(s.left + i, s.top + r);
        if (o == not_moved) continue;
        const rgb c = colour_of_key(o);
        double wanted[3];
        rgb asked{};
        for (size_t k = 0; k < 3; ++k) {
          // The carried error is added in linear light and clamped to 0..1, so accumulated error
          // never asks for more than black or white. The result is then encoded back for the
          // nearest-colour lookup.
          wanted[k] = std::clamp(linear_light(c[k]) + at(here, i)[k], 0.0, 1.0);
          asked[k] = encoded_channel(wanted[k]);
        }
        const uint8_t index = nearest.index_of(asked);
        sheet->line[s.top + r][s.left + i] = index;
        const rgb& got = nearest.colour_of_entry(index);
        double error[3];
        // The error is taken against the colour the chosen entry actually shows, measured from the
        // clamped value rather than the pixel's own colour.
        for (size_t k = 0; k < 3; ++k) error[k] = wanted[k] - linear_light(got[k]);
        // The Floyd-Steinberg shares are 7/16 to the right, then 3/16, 5/16 and 1/16 to the row
        // below, from left to right; they sum to 1. A share that takes() refuses is dropped, not
        // passed on.
        const struct {
          std::vector<double>& row;
          int64_t dr, di;
          double weight;
        } shares[] = {{here, 0, 1, 7.0 / 16}, {below, 1, -1, 3.0 / 16},
                      {below, 1, 0, 5.0 / 16}, {below, 1, 1, 1.0 / 16}};
        for (const auto& share : shares) {
          if (!takes(s, r + share.dr, i + share.di)) continue;
          double* e = at(share.row, i + share.di);
          for (size_t k = 0; k < 3; ++k) e[k] += error[k] * share.weight;
        }
      }
      // The filled below row becomes the next row's incoming error.
      here.swap(below);
    }
  }
};

}  // namespace

// Built once, on the first call. Each of the 80 rows starts empty, as {floor_width, -1}, and is
// widened to the min and max of every diamond row lying on it. Rows that no diamond touches
// therefore keep first > last.
const std::array<pixel_span, 80>& floor_spans() {
  static const std::array<pixel_span, 80> spans = [] {
    std::array<pixel_span, 80> s;
    s.fill({floor_width, -1});
    for (const floor_position& p : floor_positions)
      for (int r = 0; r < diamond_height; ++r) {
        pixel_span& row = s[size_t(p.y + r)];
        const diamond_row d = diamond_rows[size_t(r)];
        row.first = std::min(row.first, p.x + d.x_offset);
        row.last = std::max(row.last, p.x + d.x_offset + d.width - 1);
      }
    return s;
  }();
  return spans;
}

// Runs the blocks in list order. Each pixel is recomputed from originals rather than from the
// sheet's current index, so where blocks overlap the later block overwrites the earlier one's
// choice.
void dither_blocks(image8* sheet, const moved_pixels& originals,
                   const std::vector<block_place>& blocks, nearest_colour& nearest) {
  dither_pass pass{sheet, originals, nearest};
  for (const block_place& p : blocks) pass.run(shape_of(p, sheet));
}

moved_colours moved_within(const image8* sheet, const moved_pixels& originals,
                           const std::vector<bool>* inside, const nearest_colour& nearest) {
  // Colours repeat: their OKLab is kept in a table of 2^16, and a bit for
  // each of the 2^24 colours tells those met.
  struct known {
    uint32_t key = not_moved;
    oklab lab;
  };
  std::vector<known> labs(size_t(1) << 16);
  std::vector<bool> met(size_t(1) << 24);
  moved_colours moved;
  for (size_t i = 0; i < originals.size(); ++i) {
    const uint32_t o = originals[i];
    // Skips pixels the palette already held, and pixels outside `inside` when it is given.
    if (o == not_moved || (inside && !(*inside)[i])) continue;
    // The slot comes from the top 16 bits of the 32-bit product of the key and 2654435761. A
    // colour that collides with another replaces it in that slot and is recomputed if it comes
    // back.
    known& k = labs[(o * 2654435761u) >> 16];
    if (k.key != o) k = {o, oklab_of(colour_of_key(o))};
    // Pixel i is read as a flat offset from row 0, matching the row-major order of originals.
    const uint8_t index = sheet->line[0][i];
    moved.take(colour_of_key(o), index, squared_distance(k.lab, nearest.lab_of_entry(index)));
    ++moved.pixels;
    // Marks each colour the first time it is met, so moved.colours counts distinct colours while
    // moved.pixels counts every pixel.
    if (!met[o]) {
      met[o] = true;
      ++moved.colours;
    }
  }
  return moved;
}

std::string load_problem(const std::string& noun, const std::string& name,
                         const loaded_image& image) {
  // The message wording depends on whether the fault was not_256_colours; the loader's reason is
  // appended only when it has one.
  std::string text = image.fault == image_fault::not_256_colours
                         ? noun + " " + name + " is not a 256 color image"
                         : noun + " " + name + " could not be loaded";
  if (!image.reason.empty()) text += ": " + image.reason;
  return text;
}

mapped_sheet map_sheet(const std::string& name, loaded_image image, const byte_buffer& file,
                       const palette6 pal, const png_colours& colours,
                       const game_palette& game, const mapping_rules& rules) {
  mapped_sheet out;
  const std::string named = rules.noun + " " + name + ": ";
  // The format is judged from the file's bytes, not from its name.
  const bool png = format_of(file.data(), file.size()) == image_format::png;
  // Dithering needs a nearest colour, the dither request and at least one block; without all three
  // it is off.
  const bool dither = rules.nearest && rules.dither && !rules.blocks.empty();
  // Originals are gathered whenever dithering will run, because dithering reads them, and also
  // whenever the caller asked to keep them.
  const colour_rules by_colour{rules.nearest, dither || rules.keep_originals,
                               rules.background_kept};
  moved_pixels originals;
  // Only a PNG is re-read as truecolour. Any other image without a bitmap is refused below through
  // load_problem.
  if (image.fault == image_fault::not_256_colours && png) {
    truecolour_sheet sheet = read_truecolour_png(file.data(), file.size(), game, by_colour);
    if (!sheet.image.bitmap) {
      out.problem = load_problem(rules.noun, name, sheet.image);
      return out;
    }
    // The pixels were decoded, but the palette mapping refused them.
    if (!sheet.problem.empty()) {
      out.problem = named + sheet.problem;
      return out;
    }
    out.bitmap = std::move(sheet.image.bitmap);
    out.lines.push_back(named + sheet.kind + " image without a palette; " +
                        std::to_string(sheet.pixels) + " pixels packed by colour\n");
    out.moved = sheet.moved;
    originals = std::move(sheet.originals);
  } else if (!image.bitmap) {
    out.problem = load_problem(rules.noun, name, image);
    return out;
  } else {
    // The PNG's colours or the PCX's palette decide which game entry each stored index stands for.
    const sheet_palette p =
        png ? png_sheet_palette(colours) : pcx_sheet_palette(pal, file.data(), file.size());
    colour_reading reading = read_by_colour(image.bitmap.get(), p, game, by_colour);
    if (!reading.problem.empty()) {
      out.problem = named + reading.problem;
      return out;
    }
    if (reading.renumbered > 0)
      out.lines.push_back(named + "its palette was reordered by the program that saved it; " +
                          std::to_string(reading.renumbered) + " pixels packed by colour\n");
    out.bitmap = std::move(image.bitmap);
    out.moved = reading.moved;
    originals = std::move(reading.originals);
  }
  // Dithering runs only when originals were gathered.
  out.dithered = dither && !originals.empty();
  if (out.dithered) {
    dither_blocks(out.bitmap.get(), originals, rules.blocks, *rules.nearest);
    // Recounts after dithering, because the moved pixels now hold different entries from the ones
    // the plain reading reported.
    out.moved = moved_within(out.bitmap.get(), originals, nullptr, *rules.nearest);
  }
  // The moved line is added only when some pixel moved; otherwise moved_line stays empty.
  if (out.moved.pixels > 0) {
    out.moved_line = moved_line(rules.noun, name, out.moved, game, out.dithered);
    out.lines.push_back(out.moved_line);
  }
  if (rules.keep_originals) out.originals = std::move(originals);
  return out;
}
