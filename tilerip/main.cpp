// tilerip: takes a DT1 file apart into a block table and PCX sheets.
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
#include "program.h"

namespace {

constexpr char banner[] = "tilerip 1.0 : a dt1 to pcx sheets + table";
static_assert(sizeof banner - 1 == 41, "the banner is 41 characters wide");
constexpr char default_palette[] = "d2pal/act1.dat";

std::string palette_path(int argc, char** argv) {
  if (argc > 2 && std::strcmp(argv[2], "-pal") == 0) {
    if (argc < 4) throw fatal_error("\ncan't open palette : -pal names no file\n");
    return argv[3];
  }
  std::printf("opening default palette\n   ");
  return default_palette;
}

void load_file(const std::string& path, dt1_model& model) {
  const input_fault fault = read_input_file(path, model.file);
  if (fault == input_fault::cannot_open || fault == input_fault::not_regular)
    throw fatal_error("can't open " + path + "\n");
  std::printf("opening %s\n", path.c_str());
  if (fault != input_fault::none) throw fatal_error("can't read " + path + "\n");
}

// Each file goes to a temporary name; all are renamed into place together
// once every one is complete.
output_file& start_file(std::vector<std::unique_ptr<output_file>>& files,
                        const std::string& name) {
  std::printf("saving %s\n", name.c_str());
  files.push_back(std::make_unique<output_file>(name));
  if (!files.back()->open()) throw fatal_error("can't save " + name + "\n");
  return *files.back();
}

void finish_file(output_file& f, bool written) {
  if (!written || !f.finish()) throw fatal_error("can't save " + f.path() + "\n");
}

int run(int argc, char** argv) {
  const std::string dt1_path = argv[1];
  PALETTE palette;
  const std::string pal_path = palette_path(argc, argv);
  if (!read_palette_file(pal_path, palette))
    throw fatal_error("\ncan't open palette : " + pal_path + "\n");
  const std::string output_name = output_name_of(dt1_path);

  dt1_model model;
  load_file(dt1_path, model);
  load_dt1(model, max_walls_per_sheet + 1);

  start_library();
  extraction result;
  place_blocks(model, output_name, result);

  std::vector<std::unique_ptr<output_file>> files;
  const std::string& table = result.table;
  output_file& table_file = start_file(files, table_name_of(output_name));
  finish_file(table_file, !table.empty() && table_file.write(table.data(), table.size()));
  for (int k = 0; k < sheet_kinds; ++k) {
    const bitmap_ptr sheet = draw_sheet(model, result, output_name, k);
    if (!sheet) continue;
    output_file& f = start_file(files, sheet_name_of(output_name, k));
    finish_file(f, write_pcx(sheet.get(), palette, [&f](const uint8_t* p, size_t n) {
                  return f.write(p, n);
                }));
  }
  for (auto& f : files)
    if (!f->commit()) throw fatal_error("can't save " + f->path() + "\n");
  std::printf("done\n");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  return run_program_frame(banner, "syntaxe : tilerip <file.dt1> [-pal <file.dat>]\n", argc, argv, run);
}
