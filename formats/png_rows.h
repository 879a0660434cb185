// 8-bit PNG pictures, RGBA or indexed, written a row at a time as the chunks
// that png_io.h lays out (IHDR, PLTE and tRNS for an indexed picture, IDAT,
// IEND), so that a picture never has to be whole in memory. Indexed rows go
// through zlib_writer.h's deflater, each sent as it is or less the row
// above, whichever pays; RGBA rows through zlib's, as they are.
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
  // blue, alpha, and hands its header to the sink, which must outlive the
  // writer. False once the sink fails, or for a size of 0 a side or past
  // PNG's 2^31 - 1.
  bool start(uint32_t width, uint32_t height, const byte_sink& sink);
  // The same for an indexed picture, whose rows are width bytes; the
  // colours go to PLTE and their alphas, when given, to tRNS. False also
  // for no colours, or more than 256, or more alphas than colours.
  bool start_indexed(uint32_t width, uint32_t height, const png_colours& colours,
                     const byte_sink& sink);
  // One row, of the size start chose.
  bool write_row(const uint8_t* row);
  // True once every row was given and the file ended without a failure.
  bool finish();

  struct context;  // the deflater, the last row and the sink

 private:
  bool begin(uint32_t width, uint32_t height, uint8_t colour_type, const png_colours* colours,
             const byte_sink& sink);

  std::unique_ptr<context> c_;
};
