#include "sheet_files.h"

sheet_files::sheet_files(const table_path& path) {
  for (int k = 0; k < sheet_kinds; ++k)
    sheets_[size_t(k)].name = sheet_name(path, sheet_codes[size_t(k)]);
}

sheet_lookup sheet_files::sheet(int kind) {
  entry& e = sheets_[size_t(kind)];
  if (!e.tried) {
    // The builder has no use for a sheet's palette: the DT1 holds indices.
    PALETTE palette;
    e.image = load_pcx_file(e.name, palette);
    e.tried = true;
  }
  if (!e.image.bitmap) return {nullptr, sheet_problem(e.name, e.image), e.name};
  return {e.image.bitmap.get(), "", e.name};
}

std::string sheet_problem(const std::string& name, const loaded_image& image) {
  if (image.fault == image_fault::not_256_colours)
    return "sheet " + name + " is not a 256 color image";
  std::string text = "sheet " + name + " could not be loaded";
  if (!image.reason.empty()) text += ": " + image.reason;
  return text;
}
