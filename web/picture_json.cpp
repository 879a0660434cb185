/*
 * Serves two requests from the page: mapping a sheet picture onto the game palette and saving it
 * as a PNG, and importing a picture as a DT1 file. Each returns JSON whose "problem" is empty on
 * success, and otherwise carries the reason with empty "lines". The inner functions turn the
 * failures they expect into that form. The public wrappers also catch std::bad_alloc, and for
 * imports fatal_error, so the page always gets JSON. Both read the palette through palette_at
 * before anything else.
 */
#include "picture_json.h"

#include <new>
#include <optional>
#include <vector>

#include "compile_table.h"
#include "fatal.h"
#include "file_system.h"
#include "import_picture.h"
#include "output_file.h"
#include "sheet_mapping.h"
#include "view_json.h"

namespace {

std::string problem_json(const std::string& problem) {
  // An empty "lines" keeps the same keys as a success, so the page can read either.
  return "{\"problem\": " + json_string(problem) + ", \"lines\": []}";
}

std::string lines_json(const std::vector<std::string>& lines) {
  std::string json = "[";
  // A size over 1 means an entry already follows the "[", so a comma is needed.
  for (const std::string& line : lines) json += (json.size() > 1 ? ", " : "") + json_string(line);
  return json + "]";
}

std::string moved_json(const moved_colours& moved) {
  return "{\"pixels\": " + std::to_string(moved.pixels) +
         ", \"colours\": " + std::to_string(moved.colours) + ", \"largest\": \"" +
         (moved.pixels > 0 ? percent_text(moved.largest) : "0.0") + "\"}";
}

std::string places_json(const std::vector<floor_place>& places) {
  std::string json = "[";
  for (const floor_place& p : places)
    json += (json.size() > 1 ? ", [" : "[") + std::to_string(p.x) + ", " + std::to_string(p.y) + "]";
  return json + "]";
}

// The palette file as tilepak reads it, or a problem.
std::optional<game_palette> palette_at(const std::string& path, std::string& problem) {
  palette_bytes bytes;
  if (read_palette_bytes(path, bytes)) return make_game_palette(path, bytes);
  problem = "can't open palette : " + path;
  return std::nullopt;
}

bool save(const std::string& path, const uint8_t* bytes, size_t n) {
  output_file f(path);
  // Each step runs only if the one before it succeeded, so a failed open or write never reaches
  // commit.
  return f.open() && f.write(bytes, n) && f.commit();
}

std::string mapped_sheet_json(const std::string& sheet_path, const std::string& code,
                              const std::string& table_path, const std::string& palette_path,
                              bool dither, const std::string& out_path) {
  std::string problem;
  const std::optional<game_palette> game = palette_at(palette_path, problem);
  if (!game) return problem_json(problem);
  const int kind = sheet_kind_of(code);
  // An unknown code is refused before the table or the sheet is read.
  if (kind < 0) return problem_json("unknown pcx code (" + code + ")");
  mapping_rules rules;
  // rules keeps a pointer to this local chooser, so rules must not outlive this call.
  nearest_colour nearest(game->eight);
  rules.nearest = &nearest;
  rules.dither = dither;
  // Without a table, rules.blocks stays empty.
  if (!table_path.empty()) {
    std::vector<uint8_t> text;
    if (read_input_file(table_path, text) != input_fault::none)
      return problem_json("can't read " + table_path);
    try {
      for (const block_row& r : read_rows(
               std::string_view(reinterpret_cast<const char*>(text.data()), text.size()),
               table_path))
        if (sheet_kind_of(r.pcx_file) == kind) rules.blocks.push_back({kind, r.pcx_x, r.pcx_y});
    } catch (const fatal_error& e) {
      std::string message = e.what();
      while (!message.empty() && message.back() == '\n') message.pop_back();
      return problem_json(message);
    }
  }
  palette6 pal;
  byte_buffer file;
  png_colours colours;
  loaded_image image = load_image_file(sheet_path, pal, file, &colours);
  // Only cannot_open is answered here; every other fault goes on to map_sheet with the image.
  if (image.fault == image_fault::cannot_open)
    return problem_json(load_problem("sheet", sheet_path, image));
  mapped_sheet mapped =
      map_sheet(sheet_path, std::move(image), file, pal, colours, *game, rules);
  if (!mapped.problem.empty()) return problem_json(mapped.problem);
  palette_bytes bytes;
  // The palette file is read again for its raw colours, which the PNG uses as its entries;
  // palette_at has already read this path once.
  read_palette_bytes(palette_path, bytes);
  byte_buffer png;
  // The PNG is built in memory, and the appender never fails, so `made` reflects write_png alone.
  const bool made = write_png(mapped.bitmap.get(), png_colours_from_bytes(bytes),
                              [&](const uint8_t* p, size_t n) {
                                png.insert(png.end(), p, p + n);
                                return true;
                              });
  // A failure to build the PNG and a failure to save it give the same message.
  if (!made || !save(out_path, png.data(), png.size()))
    return problem_json("can't write " + out_path);
  return "{\"problem\": \"\", \"lines\": " + lines_json(mapped.lines) +
         ", \"moved\": " + moved_json(mapped.moved) + "}";
}

std::string imported_json(const std::string& picture_path, const std::string& kind,
                          int32_t orientation, int32_t main_index, int32_t sub_index,
                          int32_t frame_rarity, const std::string& palette_path, bool nearest,
                          bool dither, const std::string& out_path) {
  std::string problem;
  const std::optional<game_palette> game = palette_at(palette_path, problem);
  if (!game) return problem_json(problem);
  if (kind != "floor" && kind != "wall")
    return problem_json("a picture is imported as floor or wall, not " + kind);
  byte_buffer file;
  // A path that is not a regular file gets its own message; every other read fault gets the plain
  // one.
  switch (read_input_file(picture_path, file)) {
    case input_fault::none:
      break;
    case input_fault::not_regular:
      return problem_json("picture " + picture_path + " could not be loaded: not a regular file");
    default:
      return problem_json("picture " + picture_path + " could not be loaded");
  }
  std::optional<nearest_colour> chooser;
  // request.nearest is null when nearest is false.
  if (nearest) chooser.emplace(game->eight);
  import_request request;
  request.kind = kind == "floor" ? picture_kind::floor : picture_kind::wall;
  request.orientation = orientation;
  request.main_index = main_index;
  request.sub_index = sub_index;
  request.frame_rarity = frame_rarity;
  request.nearest = chooser ? &*chooser : nullptr;
  request.dither = dither;
  const import_result r = import_picture(picture_path, file, *game, request);
  if (!r.problem.empty()) return problem_json(r.problem);
  if (!save(out_path, r.dt1.data(), r.dt1.size())) return problem_json("can't write " + out_path);
  // "box" is the box's width and height; "blocks" and "skipped" are lists of [x, y] places.
  return "{\"problem\": \"\", \"lines\": " + lines_json(r.lines) + ", \"box\": [" +
         std::to_string(r.box_width) + ", " + std::to_string(r.box_height) +
         "], \"blocks\": " + places_json(r.blocks) + ", \"skipped\": " + places_json(r.skipped) +
         ", \"holes\": " + std::to_string(r.holes) + ", \"moved\": " + moved_json(r.moved) + "}";
}

}  // namespace

std::string map_sheet_json(const std::string& sheet_path, const std::string& code,
                           const std::string& table_path, const std::string& palette_path,
                           bool dither, const std::string& out_path) {
  try {
    return mapped_sheet_json(sheet_path, code, table_path, palette_path, dither, out_path);
  } catch (const std::bad_alloc&) {
    // Running out of memory anywhere in the mapping comes back as a problem instead of an
    // exception.
    return problem_json("not enough memory");
  }
}

std::string import_picture_json(const std::string& picture_path, const std::string& kind,
                                int32_t orientation, int32_t main_index, int32_t sub_index,
                                int32_t frame_rarity, const std::string& palette_path,
                                bool nearest, bool dither, const std::string& out_path) {
  try {
    return imported_json(picture_path, kind, orientation, main_index, sub_index, frame_rarity,
                         palette_path, nearest, dither, out_path);
  } catch (const std::bad_alloc&) {
    return problem_json("not enough memory");
  } catch (const fatal_error& e) {
    // The message is passed on as it stands, trailing newline included.
    return problem_json(e.what());
  }
}
