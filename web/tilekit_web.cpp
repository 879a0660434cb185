// The browser edition's WebAssembly module: what the page's worker calls,
// as plain C functions on the module's file system and memory.
#include <emscripten/emscripten.h>

#include <cstdio>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "bytes.h"
#include "edit_table.h"
#include "fatal.h"
#include "file_system.h"
#include "image_file.h"
#include "laid_json.h"
#include "palette.h"
#include "picture_json.h"
#include "run_program.h"
#include "shown_view.h"
#include "view_json.h"

namespace {

// Texts handed back stay valid until the next call that hands one back.
const char* handed_back(std::string text) {
  static std::string kept;
  kept = std::move(text);
  return kept.c_str();
}

// The view the page shows of an edited set, kept for tilekit_shown_rows.
shown_view shown;

// fn's result, or `failed` with the message of what it refused printed
// as the programs print theirs.
template <typename T, typename F>
T said(F fn, T failed) {
  try {
    return fn();
  } catch (const fatal_error& e) {
    std::fputs(e.what(), stdout);
  } catch (const std::bad_alloc&) {
    std::fputs("not enough memory\n", stdout);
  } catch (const std::exception& e) {
    std::printf("error : %s\n", e.what());
  }
  std::fflush(stdout);
  return failed;
}

bool read_whole(const char* path, std::vector<uint8_t>& bytes) {
  return read_input_file(path, bytes) == input_fault::none;
}

bool read_values(const char* path, std::vector<int32_t>& values) {
  std::vector<uint8_t> bytes;
  if (!read_whole(path, bytes) || bytes.size() % (4 * row_values) != 0) return false;
  const byte_source src{bytes.data(), int64_t(bytes.size())};
  values.resize(bytes.size() / 4);
  for (size_t i = 0; i < values.size(); ++i) values[i] = src.i32(int64_t(4 * i));
  return true;
}

}  // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE const char* tilekit_version() { return TILEKIT_VERSION; }

// A program's run in the current directory; see run_program.
EMSCRIPTEN_KEEPALIVE int tilekit_run(const char* program, const char* args) {
  return run_program(program, args);
}

// view_json's text, or "" when tileview refuses the file.
EMSCRIPTEN_KEEPALIVE const char* tilekit_layout(const char* dt1_path, int flags) {
  try {
    return handed_back(view_json(dt1_path, flags != 0));
  } catch (const std::exception&) {
    return handed_back("");
  }
}

// The layout, as tilekit_layout gives it, of the DT1 file tilepick would
// write for `args` (its arguments one a line: OUT, then each input and its
// options), read from the blocks picked without writing the file; "" when
// tilepick refuses, its message printed.
EMSCRIPTEN_KEEPALIVE const char* tilekit_pick_layout(const char* args, int flags) {
  return handed_back(said([&] { return picked_view_json(arguments_of(args), flags != 0); },
                          std::string()));
}

// The number of blocks tilepick would pick for `args`, as
// tilekit_pick_layout takes them, or -1 with tilepick's message printed.
EMSCRIPTEN_KEEPALIVE int tilekit_pick_count(const char* args) {
  return said([&] {
    picked_set picked;
    pick_blocks(pick_arguments(arguments_of(args)), picked);
    return int(picked.set.blocks.size());
  }, -1);
}

// The layout, as tilekit_pick_layout gives it, of the set tilepick would
// write for `args`, drawn with the palette at palette_path and, when
// values_path is not "", with those rows in its blocks' headers (as
// tilekit_write_table takes them, a row a block); the set is kept for
// tilekit_shown_rows. "" when it could not be had, with the message
// printed.
EMSCRIPTEN_KEEPALIVE const char* tilekit_show_pick(const char* args, int flags,
                                                   const char* palette_path,
                                                   const char* values_path) {
  return handed_back(said([&] {
    palette_bytes palette;
    if (!read_palette_bytes(palette_path, palette))
      throw fatal_error(std::string("can't open palette : ") + palette_path + "\n");
    std::vector<int32_t> values;
    const bool edited = *values_path != '\0';
    if (edited && !read_values(values_path, values))
      throw fatal_error("the edited rows could not be read\n");
    return show_picked(arguments_of(args), flags != 0, palette, edited ? &values : nullptr, shown);
  }, std::string()));
}

// Rows top to top + count of a page of the view tilekit_show_pick keeps,
// RGBA, as tileview draws them: a pointer into the module's memory, valid
// until the next call, to width * 4 * rows bytes; null on a fault.
EMSCRIPTEN_KEEPALIVE const uint8_t* tilekit_shown_rows(int page, int top, int count) {
  static std::vector<uint8_t> kept;
  try {
    kept = shown_rows(shown, size_t(page), top, count);
    return kept.data();
  } catch (const std::exception&) {
    kept.clear();
    return nullptr;
  }
}

// tileview -lay's picture alone, drawn into the current directory as
// `tileview dt1_path -pal palette_path -lay size -seed seed` draws it
// (<name>-laid.png, or its pages), and laid_json's text; "" when tileview
// refuses, with its message printed.
EMSCRIPTEN_KEEPALIVE const char* tilekit_laid(const char* dt1_path, const char* palette_path,
                                              int size, uint32_t seed) {
  return handed_back(said([&] { return laid_view(dt1_path, palette_path, size, seed, true); },
                          std::string()));
}

// laid_json's text for that size and seed, drawing nothing; "" as above.
EMSCRIPTEN_KEEPALIVE const char* tilekit_laid_layout(const char* dt1_path, int size,
                                                     uint32_t seed) {
  try {
    return handed_back(laid_view(dt1_path, "", size, seed, false));
  } catch (const fatal_error& e) {
    std::fputs(e.what(), stdout);
  } catch (const std::exception&) {
  }
  std::fflush(stdout);
  return handed_back("");
}

// laid_shuffle_json's text for the page's Shuffle, the legend's rows
// written to legend_path; "" when refused, with the reason printed.
EMSCRIPTEN_KEEPALIVE const char* tilekit_laid_shuffle(int size, uint32_t seed, const char* groups,
                                                      const char* legend_path) {
  try {
    return handed_back(laid_shuffle_json(size, seed, groups, legend_path));
  } catch (const fatal_error& e) {
    std::fputs(e.what(), stdout);
  } catch (const std::bad_alloc&) {
    std::fputs("not enough memory\n", stdout);
  }
  std::fflush(stdout);
  return handed_back("");
}

// The rows in values_path whose orientation, main_index and sub_index are
// those `find` names ("main 3 sub 0"), as JSON {"blocks": [row, ...]}, or
// {"error": "<why find is refused>"}; "" when the rows cannot be read.
EMSCRIPTEN_KEEPALIVE const char* tilekit_find(const char* values_path, const char* find) {
  std::vector<int32_t> values;
  if (!read_values(values_path, values)) return handed_back("");
  return handed_back(found_rows_json(values, find));
}

// Writes the table of the rows in values_path (row_values little-endian
// int32s a row) to table_path as tilerip prints it; 0, or 1 when it could
// not.
EMSCRIPTEN_KEEPALIVE int tilekit_write_table(const char* values_path, const char* table_path) {
  std::vector<int32_t> values;
  if (!read_values(values_path, values)) return 1;
  try {
    const std::string text = table_text_of(values);
    FILE* f = std::fopen(table_path, "wb");
    if (!f) return 1;
    const bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    return std::fclose(f) == 0 && written ? 0 : 1;
  } catch (const std::exception&) {
    return 1;
  }
}

// The rows whose pcx_file is not the sheet tilerip would give their
// fields, as JSON [[row, kind tilerip gives it], ...], or "" on a fault.
EMSCRIPTEN_KEEPALIVE const char* tilekit_moved_kinds(const char* values_path) {
  std::vector<int32_t> values;
  if (!read_values(values_path, values)) return handed_back("");
  try {
    const std::vector<int> kinds = kinds_of_rows(values);
    std::string json = "[";
    for (size_t i = 0; i < kinds.size(); ++i)
      if (values[i * row_values + pcx_file_column] != kinds[i])
        json += (json.size() > 1 ? ", [" : "[") + std::to_string(i) + ", " +
                std::to_string(kinds[i]) + "]";
    return handed_back(json + "]");
  } catch (const std::exception&) {
    return handed_back("");
  }
}

// Where the sheet at sheet_path, replacing the ripped sheet of `kind` at
// ripped_path, leaves out a slot the rows in values_path need (see
// slot_outside), or "" when it holds them all or is no image to measure.
EMSCRIPTEN_KEEPALIVE const char* tilekit_slot_outside(const char* values_path, int kind,
                                                      const char* sheet_path,
                                                      const char* ripped_path) {
  std::vector<int32_t> values;
  std::vector<uint8_t> sheet, ripped;
  int64_t w = 0, h = 0, ripped_w = 0, ripped_h = 0;
  if (!read_values(values_path, values) || !read_whole(sheet_path, sheet) ||
      !read_whole(ripped_path, ripped) || !image_size(sheet.data(), sheet.size(), w, h) ||
      !image_size(ripped.data(), ripped.size(), ripped_w, ripped_h))
    return handed_back("");
  try {
    return handed_back(slot_outside(values, kind, w, h, ripped_h));
  } catch (const std::exception&) {
    return handed_back("");
  }
}

// The blocks of the DT1 file at after_path whose bytes differ from those
// of before_path, as a JSON array, or "" when either cannot be read.
EMSCRIPTEN_KEEPALIVE const char* tilekit_changed_blocks(const char* before_path,
                                                        const char* after_path) {
  std::vector<uint8_t> before, after;
  if (!read_whole(before_path, before) || !read_whole(after_path, after)) return handed_back("");
  std::string json = "[";
  for (const int32_t b : changed_blocks(before, after))
    json += (json.size() > 1 ? ", " : "") + std::to_string(b);
  return handed_back(json + "]");
}

// map_sheet_json's text: a sheet read as tilepak -nearest reads it, the
// mapped sheet written to out_path.
EMSCRIPTEN_KEEPALIVE const char* tilekit_map_sheet(const char* sheet_path, const char* code,
                                                   const char* table_path,
                                                   const char* palette_path, int dither,
                                                   const char* out_path) {
  return handed_back(
      map_sheet_json(sheet_path, code, table_path, palette_path, dither != 0, out_path));
}

// import_picture_json's text: a picture imported as new blocks, their DT1
// file written to out_path.
EMSCRIPTEN_KEEPALIVE const char* tilekit_import_picture(
    const char* picture_path, const char* kind, int orientation, int main_index, int sub_index,
    int frame_rarity, const char* palette_path, int nearest, int dither, const char* out_path) {
  return handed_back(import_picture_json(picture_path, kind, orientation, main_index, sub_index,
                                         frame_rarity, palette_path, nearest != 0, dither != 0,
                                         out_path));
}

}  // extern "C"
