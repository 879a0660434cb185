/*
 * Gives compile_table its sheets from files named after the table, one entry for each sheet kind.
 * Each sheet is loaded on its first sheet() call. With a game palette, a sheet is mapped by colour
 * using the block positions that rows_read gathered. Without one, its indices are kept and checked
 * against the sheets loaded before it for colour clashes. Each result, problem text included,
 * stays in the entry, so a file is read at most once.
 */
#include "sheet_files.h"

#include <cstdio>

#include "file_system.h"

sheet_files::sheet_files(const table_path& path, const game_palette* game,
                         nearest_colour* nearest, bool dither)
    : game_(game), nearest_(game ? nearest : nullptr), dither_(dither) {
  for (int k = 0; k < sheet_kinds; ++k) {
    entry& e = sheets_[size_t(k)];
    e.pcx_name = sheet_name(path, sheet_codes[size_t(k)]);
    e.png_name = sheet_name(path, sheet_codes[size_t(k)], ".png");
  }
}

void sheet_files::load(entry& e) {
  const bool pcx = path_exists(e.pcx_name), png = path_exists(e.png_name);
  // The PNG name is used only when the PCX is absent, so messages name the PCX in every other
  // case.
  e.name = png && !pcx ? e.png_name : e.pcx_name;
  if (pcx && png) {
    e.problem = "sheets " + e.pcx_name + " and " + e.png_name + " both exist, remove one";
    return;
  }
  if (!pcx && !png) {
    e.problem = "sheet " + e.pcx_name + " could not be loaded: neither it nor " +
                e.png_name + " exists";
    return;
  }
  palette6 palette;
  byte_buffer file;
  png_colours colours;
  e.image = load_image_file(e.name, palette, file, &colours);
  if (game_) {
    mapping_rules rules;
    rules.nearest = nearest_;
    rules.dither = dither_;
    // The entry's place in sheets_ is its kind; blocks_ is already filled, because compile_table
    // calls rows_read first.
    rules.blocks = blocks_[size_t(&e - sheets_.data())];
    mapped_sheet mapped =
        map_sheet(e.name, std::move(e.image), file, palette, colours, *game_, rules);
    // The moved-from image is emptied before the mapped bitmap replaces it.
    e.image = {};
    if (!mapped.problem.empty()) {
      e.problem = mapped.problem;
      return;
    }
    e.image.bitmap = std::move(mapped.bitmap);
    // Mapping messages are printed as soon as the sheet loads.
    for (const std::string& line : mapped.lines) std::fputs(line.c_str(), stdout);
    return;
  }
  if (!e.image.bitmap) {
    e.problem = load_problem("sheet", e.name, e.image);
    const bool truecolour = e.image.fault == image_fault::not_256_colours &&
                            format_of(file.data(), file.size()) == image_format::png;
    if (truecolour) e.problem += "; name the game palette with -pal to read it by colour";
    return;
  }
  read_by_index(e, file, palette, colours);
  // Dropping the bitmap on a problem makes sheet() report the failure.
  if (!e.problem.empty()) e.image.bitmap.reset();
}

// Without a game palette: indices as stored, checked for what is certainly
// wrong.
void sheet_files::read_by_index(entry& e, const byte_buffer& file, const palette6 pal,
                                const png_colours& colours) {
  const bool png = format_of(file.data(), file.size()) == image_format::png;
  e.palette = png ? png_sheet_palette(colours) : pcx_sheet_palette(pal, file.data(), file.size());
  // Only a PNG gets the transparency check.
  if (png) e.problem = check_png_transparency(e.image.bitmap.get(), e.palette, e.used);
  if (e.problem.empty()) e.problem = compare_with_earlier_sheets(e);
  if (!e.problem.empty()) e.problem = "sheet " + e.name + ": " + e.problem;
}

void sheet_files::rows_read(const std::vector<block_row>& rows) {
  for (const block_row& r : rows) {
    const int kind = sheet_kind_of(r.pcx_file);
    // Unknown codes are skipped here; sheet_of_row reports them when it reaches their row.
    if (kind >= 0) blocks_[size_t(kind)].push_back({kind, r.pcx_x, r.pcx_y});
  }
}

namespace {

// Entry i of two sheets at the precision they share.
bool same_colour(const sheet_palette& a, const sheet_palette& b, size_t i) {
  // An index beyond either palette counts as the same colour.
  if (i >= a.colours.size() || i >= b.colours.size()) return true;
  // When either palette comes from a PCX, both are compared at six bits per channel.
  if (a.pcx || b.pcx) {
    const rgb a6 = a.pcx ? a.colours[i] : six_bits(a.colours[i]);
    const rgb b6 = b.pcx ? b.colours[i] : six_bits(b.colours[i]);
    return a6 == b6;
  }
  return a.colours[i] == b.colours[i];
}

}  // namespace

// Each pair of sheets compared by palette; only where the palettes differ
// do their pixels tell whether both use such an index.
std::string sheet_files::compare_with_earlier_sheets(entry& e) {
  for (entry& earlier : sheets_) {
    // Only sheets already loaded have a bitmap, so a sheet is compared only with those asked for
    // before it.
    if (&earlier == &e || !earlier.image.bitmap) continue;
    // Index 0 is never compared.
    for (size_t i = 1; i < 256; ++i) {
      if (same_colour(e.palette, earlier.palette, i)) continue;
      // The used-entry tables are computed only once a difference is found, and they stay cached
      // in the entries.
      if (!e.used) e.used = entries_used(e.image.bitmap.get());
      if (!earlier.used) earlier.used = entries_used(earlier.image.bitmap.get());
      if ((*e.used)[i] && (*earlier.used)[i])
        return "it shows index " + std::to_string(i) + " as colour " +
               colour_text(e.palette.shown[i]) + " and sheet " + earlier.name + " as " +
               colour_text(earlier.palette.shown[i]) +
               "; name the game palette with -pal to pack each sheet by colour";
    }
  }
  return "";
}

sheet_lookup sheet_files::sheet(int kind) {
  entry& e = sheets_[size_t(kind)];
  // tried is set even after a failed load, so a missing file is not looked for again.
  if (!e.tried) {
    load(e);
    e.tried = true;
  }
  if (!e.image.bitmap) return {nullptr, e.problem, e.name};
  return {e.image.bitmap.get(), "", e.name};
}

