/*
 * Runs tileview from the command line. It reads the options and the palette's colours, reads the
 * DT1 into a model, lays it out as view pages and, with -lay, as laid pages too, and writes every
 * page as a PNG named after the DT1. read_options sets its fields from a callback that
 * palette_option makes with the words, so a word's meaning can depend on the word before it. Each
 * page is written indexed when page_palette_of can fit its colours, else as RGBA, and no page is
 * committed before all are written. The public functions read, lay out or save the laid picture
 * alone in the same way a run does.
 */
#include "view_program.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "dt1_loader.h"
#include "fatal.h"
#include "file_system.h"
#include "laid_layout.h"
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
  bool laid = false;
  laid_options lay;
};

// A word that reads as a whole decimal number, perhaps signed.
bool whole_number(const char* word, long long& value) {
  // Eighteen characters stay below 2^63 even with a sign, so strtoll cannot overflow; an empty
  // word is no number.
  if (*word == '\0' || std::strlen(word) > 18) return false;
  char* end = nullptr;
  value = std::strtoll(word, &end, 10);
  // True only when strtoll read to the word's end and the word ends in a digit: "12" gives 12,
  // while "12x" and "+" are refused.
  return *end == '\0' && std::isdigit(static_cast<unsigned char>(word[std::strlen(word) - 1]));
}

// An empty word means -seed came last, with no number after it.
[[noreturn]] void bad_seed(const std::string& word) {
  throw fatal_error("error : -seed takes a number from 0 to 4294967295, not " +
                    (word.empty() ? std::string("nothing") : word) + "\n");
}

// Options in any order after the file; anything else is ignored. -lay may
// be followed by its size, -seed must be by its number.
view_args read_options(int argc, char** argv) {
  view_args o;
  // What the previous word asked for: -lay may take a size, and -seed must take a number.
  enum { none, size, seed } wants = none;
  const auto word_of = [&](const char* word) {
    long long value = 0;
    if (wants == seed) {
      wants = none;
      // -seed's number must be unsigned and fit 32 bits: "07" gives 7, while "-1", "+5" and
      // "4294967296" end the run.
      if (!whole_number(word, value) || word[0] == '-' || word[0] == '+' || value > 4294967295LL)
        bad_seed(word);
      o.lay.seed = uint32_t(value);
      return;
    }
    if (wants == size) {
      wants = none;
      if (whole_number(word, value)) {
        // A number after -lay is its size. laid_options_of keeps any seed already read, and a
        // later -seed sets lay.seed directly, so the two may come in either order.
        o.lay = laid_options_of(value, o.lay.seed);
        return;
      }
    }
    // A word after -lay that is no number falls through and is read as an option, so "-lay -flags"
    // keeps the default size and sets flags.
    if (std::strcmp(word, "-flags") == 0) o.flags = true;
    if (std::strcmp(word, "-lay") == 0) {
      o.laid = true;
      wants = size;
    }
    if (std::strcmp(word, "-seed") == 0) wants = seed;
  };
  const std::string named = palette_option(argc, argv, word_of);
  // A -seed as the last word is refused, with "nothing" in the message.
  if (wants == seed) bad_seed("");
  // An empty name keeps default_palette_path.
  if (named.empty()) std::printf("opening default palette\n   ");
  else o.palette = named;
  return o;
}

// The font has printable ASCII only.
std::string title_of(const std::string& path, const tile_set& set) {
  std::string shown;
  // Bytes outside 32 to 126 become '?'. A 130-character path shows its first 120 characters, then
  // "...".
  for (char ch : path.substr(0, max_title_path))
    shown += ch >= 32 && ch < 127 ? ch : '?';
  if (path.size() > max_title_path) shown += "...";
  return view_title(shown, set.blocks.size());
}

// kind: "view" or "laid".
std::string page_name(const std::string& output_name, const char* kind, size_t page,
                      size_t pages) {
  const std::string stem = output_name + "-" + kind;
  // One page is "<name>-view.png"; several are numbered from 1: "<name>-view-1.png",
  // "<name>-view-2.png".
  if (pages == 1) return stem + ".png";
  return stem + "-" + std::to_string(page + 1) + ".png";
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
  // page_palette_of fails when the page needs more than 256 colours, and the page is then written
  // as RGBA. Each && stops at the first failed step.
  if (page_palette_of(model, page, colours, palette))
    return png.start_indexed(width, height, palette.png, sink) &&
           render_indexed_page(model, page, colours, palette, row) && png.finish();
  return png.start(width, height, sink) && render_page(model, page, colours, row) &&
         png.finish();
}

struct named_page {
  std::string name;
  // Points into the caller's vector, which must stay alive and unresized until the pages are
  // saved.
  const view_page* page;
};

std::vector<named_page> named(const std::string& output_name, const char* kind,
                              const std::vector<view_page>& pages) {
  std::vector<named_page> out;
  for (size_t p = 0; p < pages.size(); ++p)
    out.push_back({page_name(output_name, kind, p, pages.size()), &pages[p]});
  return out;
}

// Every page goes to a temporary name; all are renamed into place together
// once every one is complete.
void save_pages(const dt1_model& model, const std::vector<named_page>& pages,
                const view_colours& colours) {
  // Every output_file is kept until the commit loop. A throw in the first loop leaves every page
  // uncommitted.
  std::vector<std::unique_ptr<output_file>> files;
  for (const named_page& p : pages) {
    std::printf("saving %s\n", p.name.c_str());
    files.push_back(std::make_unique<output_file>(p.name));
    output_file& f = *files.back();
    if (!f.open() || !write_page(model, *p.page, colours, f) || !f.finish())
      throw fatal_error("can't save " + p.name + "\n");
  }
  for (auto& f : files)
    if (!f->commit()) throw fatal_error("can't save " + f->path() + "\n");
}

view_colours colours_of_file(const std::string& path) {
  palette_bytes palette;
  if (!read_palette_bytes(path, palette))
    throw fatal_error("\ncan't open palette : " + path + "\n");
  return view_colours_of(palette);
}

int run(int argc, char** argv) {
  const std::string dt1_path = argv[1];
  const view_args args = read_options(argc, argv);
  const view_colours colours = colours_of_file(args.palette);
  const std::string output_name = output_name_of(dt1_path);

  dt1_model model;
  // The laid pages reuse this model, so the file is read once. The model must outlive saving,
  // because the pages name its blocks by index.
  const std::vector<view_page> pages = tileview_pages(dt1_path, args.flags, model);
  std::vector<view_page> laid;
  if (args.laid) laid = laid_pages(model, dt1_path, args.lay);
  std::vector<named_page> all = named(output_name, "view", pages);
  // View pages come first, then laid ones, and all are saved in one batch.
  for (const named_page& p : named(output_name, "laid", laid)) all.push_back(p);
  save_pages(model, all, colours);
  std::printf("done\n");
  return 0;
}

}  // namespace

std::string view_title(const std::string& name, size_t blocks) {
  return name + ": " + std::to_string(blocks) + (blocks == 1 ? " block" : " blocks");
}

void read_view_model(const std::string& dt1_path, dt1_model& model) {
  read_dt1_file(dt1_path, model);
  // What load_dt1 leaves out past the cap is counted in zero_blocks_not_loaded, and any such count
  // refuses the whole file.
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
  // lay_out_view throws fatal_error when one slot is larger than a page may be.
  return lay_out_view(set, group_blocks(set), options);
}

std::vector<view_page> tileview_pages(const std::string& dt1_path, bool flags, dt1_model& model) {
  read_view_model(dt1_path, model);
  report_oversized_writes();
  return view_pages(model, dt1_path, flags);
}

std::vector<view_page> laid_pages(const tile_set& set, const std::string& name,
                                  const laid_options& laid) {
  view_options options;
  // Only the title is set here; flags and the laid legend keep their defaults.
  options.title = title_of(name, set);
  return lay_out_laid(set, group_blocks(set), laid, options);
}

std::vector<view_page> tileview_laid_pages(const std::string& dt1_path, const laid_options& laid,
                                           dt1_model& model) {
  read_view_model(dt1_path, model);
  report_oversized_writes();
  return laid_pages(model, dt1_path, laid);
}

std::vector<view_page> save_laid_view(const std::string& dt1_path, const std::string& palette_path,
                                      const laid_options& laid, dt1_model& model) {
  const view_colours colours = colours_of_file(palette_path);
  const std::string output_name = output_name_of(dt1_path);
  std::vector<view_page> pages = tileview_laid_pages(dt1_path, laid, model);
  // Only the laid pages are written, named "<name>-laid" as in a run, and they are returned once
  // saved.
  save_pages(model, named(output_name, "laid", pages), colours);
  return pages;
}

laid_options laid_options_of(long long size, uint32_t seed) {
  // Sizes from 1 to max_laid_size pass; 0 or a negative size throws with -lay's message.
  if (size < 1 || size > max_laid_size)
    throw fatal_error("error : -lay takes 1 to " + std::to_string(max_laid_size) +
                      " diamonds a side, not " + std::to_string(size) + "\n");
  laid_options laid;
  laid.size = int(size);
  laid.seed = seed;
  return laid;
}

int tileview_main(int argc, char** argv) {
  // run_program_frame is given the banner, the usage line and run, which it calls with the
  // arguments.
  return run_program_frame(
      banner, "syntaxe : tileview <file.dt1> [-pal <file.dat>] [-flags] [-lay [<n>]] [-seed <n>]\n",
      argc, argv, run);
}
