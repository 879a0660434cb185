#include "sheet_files.h"

#include "file_system.h"

sheet_files::sheet_files(const table_path& path) {
  for (int k = 0; k < sheet_kinds; ++k) {
    entry& e = sheets_[size_t(k)];
    e.pcx_name = sheet_name(path, sheet_codes[size_t(k)]);
    e.png_name = sheet_name(path, sheet_codes[size_t(k)], ".png");
  }
}

void sheet_files::load(entry& e) {
  const bool pcx = path_exists(e.pcx_name), png = path_exists(e.png_name);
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
  // The builder has no use for a sheet's palette: the DT1 holds indices.
  PALETTE palette;
  e.image = load_image_file(e.name, palette);
  if (!e.image.bitmap) e.problem = sheet_problem(e.name, e.image);
}

sheet_lookup sheet_files::sheet(int kind) {
  entry& e = sheets_[size_t(kind)];
  if (!e.tried) {
    load(e);
    e.tried = true;
  }
  if (!e.image.bitmap) return {nullptr, e.problem, e.name};
  return {e.image.bitmap.get(), "", e.name};
}

std::string sheet_problem(const std::string& name, const loaded_image& image) {
  if (image.fault == image_fault::not_256_colours)
    return "sheet " + name + " is not a 256 color image";
  std::string text = "sheet " + name + " could not be loaded";
  if (!image.reason.empty()) text += ": " + image.reason;
  return text;
}
