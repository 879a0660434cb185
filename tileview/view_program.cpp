#include "view_program.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "dt1_loader.h"
#include "fatal.h"
#include "file_system.h"
#include "output_file.h"
#include "output_name.h"
#include "palette.h"
#include "pcx_io.h"
#include "png_rows.h"
#include "program.h"
#include "view_layout.h"
#include "view_render.h"

namespace {

constexpr char banner[] = "tileview 1.0 : a dt1 tile set in one view";
static_assert(sizeof banner - 1 == 41, "the banner is 41 characters wide");

// All-zero blocks past the end of the file are drawn as empty slots; a
// header that claims more than this many is refused rather than drawn as
// pages of nothing.
constexpr int64_t max_blocks_past_end = 4096;
// The title's path is cut to what fits a page whose content is one column.
constexpr size_t max_title_path = 120;

struct view_args {
  std::string palette = default_palette_path;
  bool flags = false;
};

// Options in any order after the file; anything else is ignored.
view_args read_options(int argc, char** argv) {
  view_args o;
  const std::string named = palette_option(argc, argv, [&](const char* word) {
    if (std::strcmp(word, "-flags") == 0) o.flags = true;
  });
  if (named.empty()) std::printf("opening default palette\n   ");
  else o.palette = named;
  return o;
}

// The font has printable ASCII only.
std::string title_of(const std::string& path, const tile_set& set) {
  std::string shown;
  for (char ch : path.substr(0, max_title_path))
    shown += ch >= 32 && ch < 127 ? ch : '?';
  if (path.size() > max_title_path) shown += "...";
  return view_title(shown, set.blocks.size());
}

std::string page_name(const std::string& output_name, size_t page, size_t pages) {
  if (pages == 1) return output_name + "-view.png";
  return output_name + "-view-" + std::to_string(page + 1) + ".png";
}

// A page of at most 256 colours is written indexed: a byte a pixel to
// deflate instead of four, and the same pixels once decoded.
bool write_page(const dt1_model& model, const view_page& page,
                const view_colours& colours, output_file& f) {
  const byte_sink sink = [&f](const uint8_t* p, size_t n) { return f.write(p, n); };
  png_row_writer png;
  const row_sink row = [&png](const uint8_t* pixels) { return png.write_row(pixels); };
  // Pages are at most 16384 a side.
  const uint32_t width = uint32_t(page.width), height = uint32_t(page.height);
  page_palette palette;
  if (page_palette_of(model, page, colours, palette))
    return png.start_indexed(width, height, palette.png, sink) &&
           render_indexed_page(model, page, colours, palette, row) && png.finish();
  return png.start(width, height, sink) && render_page(model, page, colours, row) &&
         png.finish();
}

int run(int argc, char** argv) {
  const std::string dt1_path = argv[1];
  const view_args args = read_options(argc, argv);
  palette_bytes palette;
  if (!read_palette_bytes(args.palette, palette))
    throw fatal_error("\ncan't open palette : " + args.palette + "\n");
  const std::string output_name = output_name_of(dt1_path);

  dt1_model model;
  const std::vector<view_page> pages = tileview_pages(dt1_path, args.flags, model);
  const view_colours colours = view_colours_of(palette);

  // Every page goes to a temporary name; all are renamed into place together
  // once every one is complete.
  std::vector<std::unique_ptr<output_file>> files;
  for (size_t p = 0; p < pages.size(); ++p) {
    const std::string name = page_name(output_name, p, pages.size());
    std::printf("saving %s\n", name.c_str());
    files.push_back(std::make_unique<output_file>(name));
    output_file& f = *files.back();
    if (!f.open() || !write_page(model, pages[p], colours, f) || !f.finish())
      throw fatal_error("can't save " + name + "\n");
  }
  for (auto& f : files)
    if (!f->commit()) throw fatal_error("can't save " + f->path() + "\n");
  std::printf("done\n");
  return 0;
}

}  // namespace

std::string view_title(const std::string& name, size_t blocks) {
  return name + ": " + std::to_string(blocks) + (blocks == 1 ? " block" : " blocks");
}

void read_view_model(const std::string& dt1_path, dt1_model& model) {
  read_dt1_file(dt1_path, model);
  load_dt1(model, max_blocks_past_end);
  if (model.zero_blocks_not_loaded > 0)
    throw fatal_error("error : " + std::to_string(model.block_count) +
                      " blocks, of which more than " + std::to_string(max_blocks_past_end) +
                      " lie past the end of the file\n");
}

std::vector<view_page> view_pages(const tile_set& set, const std::string& name, bool flags) {
  view_options options;
  options.flags = flags;
  options.title = title_of(name, set);
  return lay_out_view(set, group_blocks(set), options);
}

std::vector<view_page> tileview_pages(const std::string& dt1_path, bool flags, dt1_model& model) {
  read_view_model(dt1_path, model);
  report_oversized_writes();
  return view_pages(model, dt1_path, flags);
}

int tileview_main(int argc, char** argv) {
  return run_program_frame(banner, "syntaxe : tileview <file.dt1> [-pal <file.dat>] [-flags]\n",
                           argc, argv, run);
}
