/*
 * Drives one tilerip run: it reads the options and the palette, loads the DT1 file, places its
 * blocks, then writes the table and one sheet for each kind that has blocks. Every output goes
 * through an output_file kept in one shared list. Each file is opened, written and finished in
 * turn, and none is committed until the last one is complete, so a fatal_error thrown on the way
 * leaves every existing file as it was. Sheets are drawn one kind at a time, and each goes out of
 * scope before the next is drawn. tilerip_main stores the library starter in a namespace-level
 * pointer that run reads later.
 */
#include "rip_program.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "dt1_loader.h"
#include "extract.h"
#include "fatal.h"
#include "file_system.h"
#include "output_file.h"
#include "palette.h"
#include "pcx_io.h"
#include "png_io.h"
#include "program.h"

namespace {

// Starts the graphics library where the program does; none in the browser.
void (*library_start)() = nullptr;

constexpr char banner[] = "tilerip 1.0 : a dt1 to pcx sheets + table";
// The tests expect the banner to be followed by an underline of the same width, so its length is
// fixed at compile time.
static_assert(sizeof banner - 1 == 41, "the banner is 41 characters wide");

struct rip_options {
  std::string palette = default_palette_path;
  bool png = false;
};

// Options in any order after the file; anything else is ignored.
rip_options read_options(int argc, char** argv) {
  rip_options o;
  // Only a word passed to the lambda that is exactly "-png" switches to PNG sheets; any other word
  // changes nothing.
  const std::string named = palette_option(argc, argv, [&](const char* word) {
    if (std::strcmp(word, "-png") == 0) o.png = true;
  });
  // An empty result means no palette was named, so the default path set in the struct stays.
  if (named.empty()) std::printf("opening default palette\n   ");
  else o.palette = named;
  return o;
}

// Each file goes to a temporary name; all are renamed into place together
// once every one is complete.
output_file& start_file(std::vector<std::unique_ptr<output_file>>& files,
                        const std::string& name) {
  std::printf("saving %s\n", name.c_str());
  // Each output_file lives on the heap behind its unique_ptr, so the reference returned below
  // stays valid when later files are pushed. A file that fails to open is already in the list when
  // the exception leaves.
  files.push_back(std::make_unique<output_file>(name));
  if (!files.back()->open()) throw fatal_error("can't save " + name + "\n");
  return *files.back();
}

void finish_file(output_file& f, bool written) {
  // Short-circuit: when written is false, finish is not called, and a failed write or a failed
  // finish gives the same message.
  if (!written || !f.finish()) throw fatal_error("can't save " + f.path() + "\n");
}

// A sheet's file bytes, in the format asked for.
bool write_sheet(const image8* sheet, const rip_options& o, const palette_bytes& colours,
                 output_file& f) {
  // The sink passes each chunk the encoder produces to the temporary file and returns whether that
  // write worked.
  const byte_sink sink = [&f](const uint8_t* p, size_t n) { return f.write(p, n); };
  if (o.png) return write_png(sheet, png_colours_from_bytes(colours), sink);
  // PCX takes a palette6 converted from the raw palette bytes, while PNG converts the same bytes
  // into its own colour form.
  palette6 palette;
  palette_from_bytes(colours.data(), colours.size(), palette);
  return write_pcx(sheet, palette, sink);
}

int run(int argc, char** argv) {
  const std::string dt1_path = argv[1];
  const rip_options options = read_options(argc, argv);
  palette_bytes colours;
  // The palette is read before the DT1 file is opened, so a bad palette fails before anything is
  // loaded or saved.
  if (!read_palette_bytes(options.palette, colours))
    throw fatal_error("\ncan't open palette : " + options.palette + "\n");
  const std::string output_name = output_name_of(dt1_path);

  dt1_model model;
  read_dt1_file(dt1_path, model);
  load_dt1(model, max_walls_per_sheet + 1);

  // The library is started only after the input has loaded, and never when the pointer is null.
  if (library_start) library_start();
  extraction result;
  // This is set before place_blocks runs, so everything that reads result afterwards sees the
  // chosen extension.
  result.sheet_extension = options.png ? ".png" : ".pcx";
  place_blocks(model, output_name, result);

  std::vector<std::unique_ptr<output_file>> files;
  const std::string& table = result.table;
  output_file& table_file = start_file(files, table_name_of(output_name));
  // The table is written first, and an empty table counts as a failed save.
  finish_file(table_file, !table.empty() && table_file.write(table.data(), table.size()));
  for (int k = 0; k < sheet_kinds; ++k) {
    const bitmap_ptr sheet = draw_sheet(model, result, output_name, k);
    // A kind with no block gives a null sheet, and no file is started for it.
    if (!sheet) continue;
    output_file& f = start_file(files, sheet_name_of(output_name, k, result.sheet_extension));
    finish_file(f, write_sheet(sheet.get(), options, colours, f));
  }
  // Commits run only after every file has finished. The first failure throws, and the files after
  // it are never committed.
  for (auto& f : files)
    if (!f->commit()) throw fatal_error("can't save " + f->path() + "\n");
  std::printf("done\n");
  return 0;
}

}  // namespace

int tilerip_main(int argc, char** argv, void (*start_library)()) {
  // Kept for run, because run_program_frame hands run only argc and argv.
  library_start = start_library;
  return run_program_frame(banner, "syntaxe : tilerip <file.dt1> [-pal <file.dat>] [-png]\n",
                           argc, argv, run);
}
