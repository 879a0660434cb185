#include "image_file.h"

#include "file_system.h"

image_format format_of(const uint8_t* data, size_t size) {
  return is_png(data, size) ? image_format::png : image_format::pcx;
}

// A PCX file starts with its maker's mark, 10.
constexpr uint8_t pcx_mark = 10;

loaded_image decode_image(const uint8_t* data, size_t size, palette6 pal,
                          png_colours* colours) {
  if (format_of(data, size) == image_format::png)
    return decode_png(data, size, pal, colours);
  loaded_image image = decode_pcx(data, size, pal);
  // What the header check says of such a file would only mislead.
  if (image.fault == image_fault::not_readable && size > 0 && data[0] != pcx_mark)
    image.reason = "neither a PNG nor a PCX file";
  return image;
}

namespace {

loaded_image unopened(std::string reason) {
  loaded_image image;
  image.fault = image_fault::cannot_open;
  image.reason = std::move(reason);
  return image;
}

}  // namespace

loaded_image load_image_file(const std::string& path, palette6 pal, byte_buffer& file,
                             png_colours* colours) {
  switch (read_input_file(path, file)) {
    case input_fault::none:
      return decode_image(file.data(), file.size(), pal, colours);
    case input_fault::not_regular:
      return unopened("not a regular file");
    case input_fault::cannot_read:
      return unopened("a read failed");
    case input_fault::cannot_open:
      break;
  }
  return unopened("");
}

loaded_image load_image_file(const std::string& path, palette6 pal) {
  byte_buffer file;
  return load_image_file(path, pal, file);
}
