// A sheet or image read from disk: a PCX or an indexed PNG, told apart by
// its first bytes, not its name.
#pragma once

#include <string>

#include "bytes.h"
#include "pcx_io.h"
#include "png_io.h"

enum class image_format { pcx, png };

image_format format_of(const uint8_t* data, size_t size);

// The sides of a PNG or PCX image of any depth whose header its file
// backs; false for a file that is neither.
bool image_size(const uint8_t* data, size_t size, int64_t& width, int64_t& height);

// The image in `data`; a PNG's own colours go to `colours` when given.
loaded_image decode_image(const uint8_t* data, size_t size, palette6 pal,
                          png_colours* colours = nullptr);

// The same from a regular file; its bytes are left in `file`.
loaded_image load_image_file(const std::string& path, palette6 pal, byte_buffer& file,
                             png_colours* colours = nullptr);
loaded_image load_image_file(const std::string& path, palette6 pal);
