// 8-bit PNG pictures, RGBA or indexed, written by our own code: the rows are
// held until the last one is given, then deflated in one call by libdeflate,
// which compresses a whole buffer at once, and written as the chunks that
// png_io.h lays out: IHDR, PLTE and tRNS for an indexed picture, IDAT, IEND.
#pragma once

#include <cstdint>
#include <memory>

#include "bytes.h"
#include "png_io.h"

class png_row_writer {
 public:
  png_row_writer();
  ~png_row_writer();
  png_row_writer(const png_row_writer&) = delete;
  png_row_writer& operator=(const png_row_writer&) = delete;

  // Starts an RGBA picture, whose rows are width * 4 bytes: red, green,
  // blue, alpha. False for a size of 0 a side, or past PNG's 2^31 - 1, or
  // when the rows cannot be held. The sink must outlive the writer.
  bool start(uint32_t width, uint32_t height, const byte_sink& sink);
  // The same for an indexed picture, whose rows are width bytes; the
  // colours go to PLTE and their alphas, when given, to tRNS. False also
  // for no colours, or more than 256, or more alphas than colours.
  bool start_indexed(uint32_t width, uint32_t height, const png_colours& colours,
                     const byte_sink& sink);
  // One row, of the size start chose.
  bool write_row(const uint8_t* row);
  // Once every row was given: the whole file, handed to the sink. True when
  // it was written without a failure.
  bool finish();

  struct context;  // the rows, the header's chunks and the sink

 private:
  bool begin(uint32_t width, uint32_t height, uint8_t colour_type, const png_colours* colours,
             const byte_sink& sink);

  std::unique_ptr<context> c_;
};
