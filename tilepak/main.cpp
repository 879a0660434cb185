// tilepak: compiles a block table and the PCX sheets beside it into a DT1 file.
#include <cstdio>
#include <cstring>
#include <string>

#include "compile_table.h"
#include "fatal.h"
#include "output_file.h"
#include "pcx_io.h"
#include "program.h"
#include "stdio_file.h"
#include "table_path.h"

namespace {

constexpr char banner[] = "tilepak 1.0 : pcx sheets + table to a dt1";
static_assert(sizeof banner - 1 == 41, "the banner is 41 characters wide");

class file_dt1_output : public dt1_output {
 public:
  explicit file_dt1_output(output_file& file) : file_(file) {}
  void append(const uint8_t* bytes, size_t n) override {
    if (!file_.write(bytes, n)) fail();
  }
  void write_at(int64_t pos, const uint8_t* bytes, size_t n) override {
    if (!file_.write_at(pos, bytes, n)) fail();
  }

 private:
  [[noreturn]] void fail() { throw fatal_error("can't write " + file_.path() + "\n"); }
  output_file& file_;
};

struct loaded_sheets {
  std::array<bitmap_ptr, sheet_kinds> owned;
  pak_sheets view;
};

void load_sheets(const table_path& path, loaded_sheets& sheets) {
  PALETTE sheet_palette;
  for (int k = 0; k < sheet_kinds; ++k) {
    const std::string name = sheet_name(path, sheet_codes[size_t(k)]);
    sheets.owned[size_t(k)] = load_sheet(name, sheet_palette);
    sheets.view.bitmap[size_t(k)] = sheets.owned[size_t(k)].get();
    sheets.view.name[size_t(k)] = name;
  }
}

int run(const std::string& table) {
  start_library();
  const table_path path = split_table_path(table);
  loaded_sheets sheets;
  load_sheets(path, sheets);

  std::vector<unsigned char> text;
  if (!read_whole_file(table, text))
    throw fatal_error("can't read " + table + "\n");

  output_file out(output_name(path));
  if (!out.open()) throw fatal_error("can't create " + out.path() + "\n");
  file_dt1_output sink(out);
  const int32_t rows = compile_table(
      std::string_view(reinterpret_cast<const char*>(text.data()), text.size()),
      table, sheets.view, sink);
  std::printf("%i lines were read in %s\n", rows, table.c_str());
  if (!out.commit()) throw fatal_error("can't write " + out.path() + "\n");
  std::printf("\n\"%s\" has been saved\n", out.path().c_str());
  std::printf("done\n");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  return run_program_frame(banner, "syntaxe : tilepak <file.ini>\n", argc, argv,
                           [](int, char** args) { return run(args[1]); });
}
