/*
 * Tells PNG from PCX by the PNG check alone, so any other bytes take the PCX path, and decodes,
 * measures or loads images on that basis.
 */
#include "image_file.h"

#include "file_system.h"

image_format format_of(const uint8_t* data, size_t size) {
  return is_png(data, size) ? image_format::png : image_format::pcx;
}

// A PCX file starts with its maker's mark, 10.
constexpr uint8_t pcx_mark = 10;

loaded_image decode_image(const uint8_t* data, size_t size, palette6 pal,
                          png_colours* colours) {
  // colours goes only to the PNG decoder.
  if (format_of(data, size) == image_format::png)
    return decode_png(data, size, pal, colours);
  loaded_image image = decode_pcx(data, size, pal);
  // What the header check says of such a file would only mislead.
  if (image.fault == image_fault::not_readable && size > 0 && data[0] != pcx_mark)
    image.reason = "neither a PNG nor a PCX file";
  return image;
}

bool image_size(const uint8_t* data, size_t size, int64_t& width, int64_t& height) {
  std::string reason;
  if (format_of(data, size) == image_format::png) {
    // Width and height are read only after check_png accepts the file.
    if (check_png(data, size, reason) == image_fault::not_readable) return false;
    width = be32(data + 16);  // IHDR's, after the signature and the chunk's length and type
    height = be32(data + 20);
    return true;
  }
  if (check_pcx(data, size, reason) == image_fault::not_readable) return false;
  const auto le16 = [&](size_t at) { return int64_t(data[at] | data[at + 1] << 8); };
  // PCX stores inclusive bounds, xmin and ymin at 4 and 6 and xmax and ymax at 8 and 10: xmin 0
  // and xmax 639 give a width of 640.
  width = le16(8) - le16(4) + 1;
  height = le16(10) - le16(6) + 1;
  return true;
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
  // Only cannot_open gets an empty reason.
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

// Reads into a local buffer that is freed on return.
loaded_image load_image_file(const std::string& path, palette6 pal) {
  byte_buffer file;
  return load_image_file(path, pal, file);
}
