// 8-bit RGBA PNG pictures, written through libspng a row at a time, so that
// a picture never has to be whole in memory.
#pragma once

#include <cstdint>
#include <memory>

#include "bytes.h"

struct spng_ctx;

class rgba_png_writer {
 public:
  rgba_png_writer();
  ~rgba_png_writer();
  rgba_png_writer(const rgba_png_writer&) = delete;
  rgba_png_writer& operator=(const rgba_png_writer&) = delete;

  // Writes the header; false once the sink fails or the size is 0 a side.
  bool start(uint32_t width, uint32_t height, const byte_sink& sink);
  // One row of width * 4 bytes: red, green, blue, alpha.
  bool write_row(const uint8_t* rgba);
  // True once every row was given and the file ended without a failure.
  bool finish();

  struct context;  // the library's state, and the sink's

 private:
  std::unique_ptr<context> c_;
};
