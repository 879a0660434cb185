// 8-bit PNG pictures, RGBA or indexed, written through libspng a row at a
// time, so that a picture never has to be whole in memory.
#pragma once

#include <cstdint>
#include <memory>

#include "bytes.h"
#include "png_io.h"

struct spng_ctx;

class png_row_writer {
 public:
  png_row_writer();
  ~png_row_writer();
  png_row_writer(const png_row_writer&) = delete;
  png_row_writer& operator=(const png_row_writer&) = delete;

  // Writes the header of an RGBA picture, whose rows are width * 4 bytes:
  // red, green, blue, alpha. False once the sink fails or the size is 0 a
  // side.
  bool start(uint32_t width, uint32_t height, const byte_sink& sink);
  // The same for an indexed picture, whose rows are width bytes; the
  // colours go to PLTE and their alphas, when given, to tRNS. False also
  // for no colours, or more than 256.
  bool start_indexed(uint32_t width, uint32_t height, const png_colours& colours,
                     const byte_sink& sink);
  // One row, of the size start chose.
  bool write_row(const uint8_t* row);
  // True once every row was given and the file ended without a failure.
  bool finish();

  struct context;  // the library's state, and the sink's

 private:
  bool begin(uint32_t width, uint32_t height, uint8_t colour_type, const png_colours* colours,
             const byte_sink& sink);

  std::unique_ptr<context> c_;
};
