#include "png_io.h"

#include <spng.h>
#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>

#include "png_rows.h"

namespace {

constexpr uint8_t png_signature[8] = {137, 80, 78, 71, 13, 10, 26, 10};
constexpr size_t chunk_overhead = 12;  // length, type, CRC
constexpr size_t ihdr_length = 13;
constexpr int colour_type_indexed = 3;

// A deflate stream gives at most 258 bytes for each 2 bits of its own: 1032
// for a byte. No PNG the library reads in full has more pixel bytes than
// this times its IDAT data.
constexpr int64_t max_inflate_ratio = 1032;

// The channels of a pixel for a colour type and the depths PNG allows it;
// 0 for any other pair.
int channels_of(int colour_type, int depth) {
  const bool byte_depth = depth == 8 || depth == 16;
  switch (colour_type) {
    case 0: return depth == 1 || depth == 2 || depth == 4 || byte_depth ? 1 : 0;
    case 2: return byte_depth ? 3 : 0;
    case colour_type_indexed: return depth == 1 || depth == 2 || depth == 4 || depth == 8 ? 1 : 0;
    case 4: return byte_depth ? 2 : 0;
    case 6: return byte_depth ? 4 : 0;
    default: return 0;
  }
}

std::string kind_of_png(int colour_type, int depth) {
  const char* kinds[] = {"a grey", "", "an RGB", "", "a grey and alpha", "", "an RGBA"};
  return std::string(kinds[colour_type]) + " PNG of " + std::to_string(depth) +
         (depth == 1 ? " bit" : " bits") + " a channel, not indexed";
}

image_fault refuse(image_fault fault, std::string text, std::string& reason) {
  reason = std::move(text);
  return fault;
}

std::string pixels_text(int64_t w, int64_t h) {
  return std::to_string(w) + " x " + std::to_string(h) + " pixels";
}

// The chunks after the signature, up to IEND: each whole and with the CRC
// of its type and data, the IDAT chunks one run, and the IDAT bytes they
// hold between them. The decoder checks neither the CRC of a chunk it reads
// only part of nor what follows the image, and never sees the chunks it has
// no use for, so all of this is checked here, before it runs.
image_fault check_chunks(const uint8_t* d, size_t size, int64_t& idat_bytes,
                         std::string& reason) {
  idat_bytes = 0;
  bool image_data = false;
  std::string after_idat;  // the chunk that ended the image data
  for (size_t pos = sizeof png_signature; pos < size;) {
    if (size - pos < chunk_overhead || be32(d + pos) > size - pos - chunk_overhead)
      return refuse(image_fault::not_readable, "cut short in its last chunk", reason);
    const std::string type(reinterpret_cast<const char*>(d + pos + 4), 4);
    const size_t length = be32(d + pos);
    // A length may come near 2^32: crc32_z takes it whole where uInt would
    // wrap at length + 4.
    const uint32_t crc = uint32_t(crc32_z(0, d + pos + 4, length + 4));
    if (crc != be32(d + pos + 8 + length))
      return refuse(image_fault::not_readable, "a bad CRC in its " + type + " chunk", reason);
    if (type == "IDAT" && !after_idat.empty())
      return refuse(image_fault::not_readable,
                    "its image data is split by its " + after_idat + " chunk", reason);
    if (type == "IDAT") {
      image_data = true;
      idat_bytes += int64_t(length);
    } else if (image_data && after_idat.empty()) {
      after_idat = type;
    }
    if (type == "IEND") return image_fault::none;
    pos += length + chunk_overhead;
  }
  return refuse(image_fault::not_readable, "no end chunk", reason);
}

struct ctx_deleter {
  void operator()(spng_ctx* c) const { spng_ctx_free(c); }
};
using spng_ptr = std::unique_ptr<spng_ctx, ctx_deleter>;

loaded_image image_failure(image_fault fault, std::string reason) {
  loaded_image image;
  image.fault = fault;
  image.reason = std::move(reason);
  return image;
}

loaded_image library_failure(int error) {
  return image_failure(image_fault::not_readable, spng_strerror(error));
}

// Rows of packed 1, 2 or 4-bit indices, leftmost pixel in the high bits,
// spread to a byte each.
void unpack_rows(const uint8_t* packed, int depth, image8* b) {
  const size_t row_bytes = (size_t(b->w) * size_t(depth) + 7) / 8;
  const int per_byte = 8 / depth, mask = (1 << depth) - 1;
  for (int y = 0; y < b->h; ++y) {
    const uint8_t* row = packed + size_t(y) * row_bytes;
    for (int x = 0; x < b->w; ++x) {
      const int shift = 8 - depth * (x % per_byte + 1);
      b->line[y][x] = uint8_t(row[x / per_byte] >> shift & mask);
    }
  }
}

// Nothing is filled in unless both chunks were read: a palette that failed
// to read is never handed on as black entries.
int read_colours(spng_ctx* ctx, palette6 pal, png_colours* colours) {
  spng_plte plte{};
  int error = spng_get_plte(ctx, &plte);
  if (error) return error;
  spng_trns trns{};
  error = spng_get_trns(ctx, &trns);
  if (error == SPNG_ECHUNKAVAIL) trns.n_type3_entries = 0;  // no tRNS
  else if (error) return error;
  for (uint32_t i = 0; i < plte.n_entries && i < palette_size; ++i) {
    const spng_plte_entry& e = plte.entries[i];
    pal[i].r = uint8_t(e.red >> 2);
    pal[i].g = uint8_t(e.green >> 2);
    pal[i].b = uint8_t(e.blue >> 2);
    if (colours) colours->entries.push_back({e.red, e.green, e.blue});
  }
  if (colours)
    colours->alpha.assign(trns.type3_alpha, trns.type3_alpha + trns.n_type3_entries);
  return 0;
}

// libspng reads the file through this and is handed only the chunks it
// needs: the critical ones (any it does not know it must refuse) and tRNS.
// It would keep the others, text and colour profiles, in memory, and
// refuses a file that holds more than 1000 of them whatever limits it is
// given; nothing here uses them. The chunk walk has already checked every
// chunk up to IEND, so their lengths can be trusted.
struct chunk_reader {
  const uint8_t* data;
  size_t end;            // past IEND once it is reached
  size_t pos = 0;        // the next byte handed over
  size_t chunk_end = 8;  // of the signature, then of each chunk handed over
};

bool needed(const uint8_t* type) {
  const bool critical = (type[0] & 0x20) == 0;
  return critical || std::memcmp(type, "tRNS", 4) == 0;
}

int read_needed_chunks(spng_ctx*, void* user, void* dest, size_t length) {
  auto* r = static_cast<chunk_reader*>(user);
  auto* out = static_cast<uint8_t*>(dest);
  while (length > 0) {
    while (r->pos == r->chunk_end) {
      if (r->pos == r->end) return SPNG_IO_EOF;
      const uint8_t* chunk = r->data + r->pos;
      const size_t chunk_end = r->pos + be32(chunk) + chunk_overhead;
      if (std::memcmp(chunk + 4, "IEND", 4) == 0) r->end = chunk_end;
      if (needed(chunk + 4)) r->chunk_end = chunk_end;
      else r->pos = r->chunk_end = chunk_end;
    }
    const size_t n = std::min(length, r->chunk_end - r->pos);
    std::memcpy(out, r->data + r->pos, n);
    r->pos += n;
    out += n;
    length -= n;
  }
  return 0;
}

}  // namespace

bool is_png(const uint8_t* data, size_t size) {
  return size >= sizeof png_signature &&
         std::memcmp(data, png_signature, sizeof png_signature) == 0;
}

int png_bit_depth(const uint8_t* d, size_t size) {
  const size_t depth_at = sizeof png_signature + 8 + 8;
  return is_png(d, size) && size > depth_at ? d[depth_at] : 0;
}

image_fault check_png(const uint8_t* d, size_t size, std::string& reason) {
  reason.clear();
  const size_t header_end = sizeof png_signature + chunk_overhead + ihdr_length;
  if (!is_png(d, size) || size < header_end)
    return refuse(image_fault::not_readable,
                  "shorter than a png header (" + std::to_string(size) + " bytes)", reason);
  const uint8_t* ihdr = d + sizeof png_signature;
  if (be32(ihdr) != ihdr_length || std::memcmp(ihdr + 4, "IHDR", 4) != 0)
    return refuse(image_fault::not_readable, "its first chunk is not a header", reason);
  const int64_t w = be32(ihdr + 8), h = be32(ihdr + 12);
  const int depth = ihdr[16], colour_type = ihdr[17];
  if (w < 1 || h < 1 || w > max_pcx_side || h > max_pcx_side)
    return refuse(image_fault::not_readable,
                  pixels_text(w, h) + ", more than 65535 a side or none", reason);
  const int channels = channels_of(colour_type, depth);
  if (channels == 0)
    return refuse(image_fault::not_readable,
                  "colour type " + std::to_string(colour_type) + " at a bit depth of " +
                      std::to_string(depth),
                  reason);
  // A bitmap is measured in an int, as make_sheet says.
  if (w * h > INT_MAX)
    return refuse(image_fault::not_readable,
                  pixels_text(w, h) + ", more than one bitmap can hold", reason);
  int64_t have;
  if (check_chunks(d, size, have, reason) != image_fault::none) return image_fault::not_readable;
  const int64_t pixel_bytes = h * ((w * depth * channels + 7) / 8);
  if (pixel_bytes > max_inflate_ratio * have)
    return refuse(image_fault::not_readable,
                  pixels_text(w, h) + " need at least " +
                      std::to_string((pixel_bytes + max_inflate_ratio - 1) / max_inflate_ratio) +
                      " bytes of image data, the file holds " + std::to_string(have),
                  reason);
  if (colour_type != colour_type_indexed)
    return refuse(image_fault::not_256_colours, kind_of_png(colour_type, depth), reason);
  return image_fault::none;
}

loaded_image decode_png(const uint8_t* data, size_t size, palette6 pal,
                        png_colours* colours) {
  std::memset(pal, 0, sizeof(palette6));
  if (colours) *colours = {};
  std::string reason;
  const image_fault fault = check_png(data, size, reason);
  if (fault != image_fault::none) return image_failure(fault, reason);

  spng_ptr ctx(spng_ctx_new(0));
  if (!ctx) return image_failure(image_fault::not_readable, "not enough memory");
  chunk_reader reader{data, size};
  int error = spng_set_image_limits(ctx.get(), max_pcx_side, max_pcx_side);
  if (!error) error = spng_set_png_stream(ctx.get(), read_needed_chunks, &reader);
  spng_ihdr ihdr{};
  if (!error) error = spng_get_ihdr(ctx.get(), &ihdr);
  size_t packed_size = 0;
  if (!error) error = spng_decoded_image_size(ctx.get(), SPNG_FMT_PNG, &packed_size);
  if (error) return library_failure(error);

  loaded_image image;
  image.bitmap = make_sheet(ihdr.width, ihdr.height);
  if (!image.bitmap) return image_failure(image_fault::not_readable, "not enough memory");
  image8* b = image.bitmap.get();
  if (ihdr.bit_depth == 8) {
    // An image's rows lie back to back, as a file's 8-bit indices do.
    error = packed_size == size_t(b->w) * size_t(b->h)
                ? spng_decode_image(ctx.get(), b->line[0], packed_size, SPNG_FMT_PNG, 0)
                : SPNG_EBUFSIZ;
  } else {
    // Interlaced rows of fewer than 8 bits are merged into zeroed bytes.
    byte_buffer packed(packed_size, 0);
    error = spng_decode_image(ctx.get(), packed.data(), packed.size(), SPNG_FMT_PNG, 0);
    if (!error) unpack_rows(packed.data(), ihdr.bit_depth, b);
  }
  // The chunks after the image data are read only now, and a damaged one
  // fails the whole file.
  if (!error) error = spng_decode_chunks(ctx.get());
  if (!error) error = read_colours(ctx.get(), pal, colours);
  if (error) return library_failure(error);
  return image;
}

namespace {

// Adam7: the first column and the step of each pass's pixels in a row.
constexpr int pass_first_x[7] = {0, 4, 0, 2, 0, 1, 0};
constexpr int pass_step_x[7] = {8, 8, 4, 4, 2, 2, 1};

}  // namespace

image_fault decode_png_rgba(const uint8_t* data, size_t size, const rgba_row& row,
                            std::string& reason) {
  if (check_png(data, size, reason) == image_fault::not_readable) return image_fault::not_readable;
  reason.clear();
  spng_ptr ctx(spng_ctx_new(0));
  if (!ctx) return refuse(image_fault::not_readable, "not enough memory", reason);
  chunk_reader reader{data, size};
  int error = spng_set_image_limits(ctx.get(), max_pcx_side, max_pcx_side);
  if (!error) error = spng_set_png_stream(ctx.get(), read_needed_chunks, &reader);
  spng_ihdr ihdr{};
  if (!error) error = spng_get_ihdr(ctx.get(), &ihdr);
  if (!error)
    error = spng_decode_image(ctx.get(), nullptr, 0, SPNG_FMT_RGBA8,
                              SPNG_DECODE_TRNS | SPNG_DECODE_PROGRESSIVE);
  byte_buffer pixels(error ? 0 : size_t(ihdr.width) * 4);
  while (!error) {
    spng_row_info info{};
    error = spng_get_row_info(ctx.get(), &info);
    // The last row comes with SPNG_EOI.
    if (!error) error = spng_decode_row(ctx.get(), pixels.data(), pixels.size());
    if (error && error != SPNG_EOI) break;
    const int pass = ihdr.interlace_method ? info.pass : 6;
    if (!row(int(info.row_num), pass_first_x[pass], pass_step_x[pass], pixels.data()))
      return image_fault::none;
  }
  if (error == SPNG_EOI) error = spng_decode_chunks(ctx.get());
  if (error) return refuse(image_fault::not_readable, spng_strerror(error), reason);
  return image_fault::none;
}

bool write_png(const image8* b, const png_colours& colours, const byte_sink& sink) {
  if (b->w < 1 || b->h < 1 || b->w > max_pcx_side || b->h > max_pcx_side) return false;
  png_row_writer png;
  if (!png.start_indexed(uint32_t(b->w), uint32_t(b->h), colours, sink)) return false;
  for (int y = 0; y < b->h; ++y)
    if (!png.write_row(b->line[y])) return false;
  return png.finish();
}
