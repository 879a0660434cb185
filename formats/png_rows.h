// 8-bit PNG pictures, RGBA or indexed, written a row at a time as the chunks
// that png_io.h lays out (IHDR, PLTE and tRNS for an indexed picture, IDAT,
// IEND), so that a picture never has to be whole in memory. Indexed rows go
// through zlib_writer.h's deflater, each sent as it is or less the row
// above, whichever pays, or through zlib's as they are; RGBA rows through
// zlib's.
#pragma once

#include <cstdint>
#include <memory>

#include "bytes.h"
#include "png_io.h"

// How an indexed picture's data is deflated: `runs` by zlib_writer.h's
// coder, several times as fast as zlib's and smaller on pictures that never
// repeat a part of themselves, as sheets and views; `search` by zlib at its
// fastest level, which finds the copies of a picture that repeats itself
// (floors laid side by side) anywhere in the 32 KiB before, as runs cannot.
enum class png_deflater { runs, search };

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
                     const byte_sink& sink, png_deflater deflater = png_deflater::runs);
  // One row, of the size start chose.
  bool write_row(const uint8_t* row);
  // True once every row was given and the file ended without a failure.
  bool finish();

  struct context;  // the deflater, the last row and the sink

 private:
  bool begin(uint32_t width, uint32_t height, uint8_t colour_type, const png_colours* colours,
             const byte_sink& sink, png_deflater deflater);

  std::unique_ptr<context> c_;
};
