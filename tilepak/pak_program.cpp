/*
 * Command-line front end for tilepak. tilepak_main stores the library starter and hands run to
 * run_program_frame along with the banner and usage text. run reads the options and the palette,
 * sets up sheet_files over the table's directory, reads the table, and compiles it into an
 * output_file through file_dt1_output. The file is committed only after compile_table returns.
 * Every failure is thrown as a fatal_error.
 */
#include "pak_program.h"

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "compile_table.h"
#include "fatal.h"
#include "file_system.h"
#include "output_file.h"
#include "palette.h"
#include "program.h"
#include "sheet_files.h"
#include "table_path.h"

namespace {

// Starts the graphics library where the program does; none in the browser.
void (*library_start)() = nullptr;

constexpr char banner[] = "tilepak 1.0 : pcx sheets + table to a dt1";
// The banner's width is fixed at 41 characters.
static_assert(sizeof banner - 1 == 41, "the banner is 41 characters wide");

class file_dt1_output : public dt1_output {
 public:
  explicit file_dt1_output(output_file& file) : file_(file) {}
  void append(const uint8_t* bytes, size_t n) override {
    // Any failed write or patch becomes a fatal_error naming the output file.
    if (!file_.write(bytes, n)) fail();
  }
  void write_at(int64_t pos, const uint8_t* bytes, size_t n) override {
    if (!file_.write_at(pos, bytes, n)) fail();
  }

 private:
  [[noreturn]] void fail() { throw fatal_error("can't write " + file_.path() + "\n"); }
  output_file& file_;
};

struct pak_options {
  std::string palette;
  bool nearest = false;
  bool dither = false;
  const char* mapping = nullptr;  // the option that asked for the nearest colour
};

// Options in any order after the table; anything else is ignored.
pak_options read_options(int argc, char** argv) {
  pak_options o;
  o.palette = palette_option(argc, argv, [&](const char* word) {
    if (std::strcmp(word, "-nearest") == 0) o.nearest = true;
    else if (std::strcmp(word, "-dither") == 0) o.dither = true;
    else return;
    // Only the first of -nearest or -dither is recorded, for the message that follows when no
    // palette is given.
    if (!o.mapping) o.mapping = word;
  });
  // Dithering is a way of choosing nearby colours.
  o.nearest = o.nearest || o.dither;
  return o;
}

// The palette named after -pal, else the default one when it is there;
// without either, sheets are packed by their indices.
std::optional<game_palette> read_game_palette(std::string name) {
  if (name.empty()) {
    // A missing default palette is not an error, but a named or default palette that cannot be
    // read is.
    if (!path_exists(default_palette_path)) return std::nullopt;
    name = default_palette_path;
  }
  palette_bytes bytes;
  if (!read_palette_bytes(name, bytes)) throw fatal_error("\ncan't open palette : " + name + "\n");
  return make_game_palette(name, bytes);
}

int run(int argc, char** argv) {
  const std::string table = argv[1];
  const pak_options options = read_options(argc, argv);
  const std::optional<game_palette> game = read_game_palette(options.palette);
  if (options.nearest && !game)
    throw fatal_error(std::string(options.mapping) +
                      " needs the game palette to choose from: name it with -pal\n");
  if (library_start) library_start();
  const table_path path = split_table_path(table);
  std::optional<nearest_colour> nearest;
  // The check above guarantees that game is present whenever nearest is asked for.
  if (options.nearest) nearest.emplace(game->eight);
  sheet_files sheets(path, game ? &*game : nullptr, nearest ? &*nearest : nullptr,
                     options.dither);

  std::vector<uint8_t> text;
  if (read_input_file(table, text) != input_fault::none)
    throw fatal_error("can't read " + table + "\n");

  output_file out(output_name(path));
  if (!out.open()) throw fatal_error("can't create " + out.path() + "\n");
  file_dt1_output sink(out);
  const int32_t rows = compile_table(
      std::string_view(reinterpret_cast<const char*>(text.data()), text.size()),
      table, sheets, sink);
  // The count is printed before the commit, so it can appear even when saving then fails.
  std::printf("%i lines were read in %s\n", rows, table.c_str());
  if (!out.commit()) throw fatal_error("can't write " + out.path() + "\n");
  std::printf("\n\"%s\" has been saved\n", out.path().c_str());
  std::printf("done\n");
  return 0;
}

}  // namespace

int tilepak_main(int argc, char** argv, void (*start_library)()) {
  library_start = start_library;
  return run_program_frame(banner, "syntaxe : tilepak <file.ini> [-pal <file.dat>] [-nearest] [-dither]\n", argc,
                           argv, run);
}
