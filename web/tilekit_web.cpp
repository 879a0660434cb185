// The browser edition's WebAssembly module: what the page calls, as plain C
// functions on the module's memory.
#include <emscripten/emscripten.h>
#include <spng.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <stdexcept>
#include <vector>

namespace {

struct ctx_deleter {
  void operator()(spng_ctx* c) const { spng_ctx_free(c); }
};

// The last picture decoded; the page copies it out before the next call.
std::vector<uint8_t> pixels;

}  // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE const char* tilekit_version() { return TILEKIT_VERSION; }

// Decodes a PNG file to 8-bit RGBA. On success returns null and fills
// picture with the width, the height and where the width * height * 4
// bytes lie; otherwise returns why not.
EMSCRIPTEN_KEEPALIVE const char* tilekit_decode_png(const uint8_t* png, size_t size,
                                                    uint32_t picture[3]) {
  std::vector<uint8_t>().swap(pixels);
  try {
    std::unique_ptr<spng_ctx, ctx_deleter> ctx(spng_ctx_new(0));
    if (!ctx) return "not enough memory";
    int error = spng_set_png_buffer(ctx.get(), png, size);
    spng_ihdr ihdr{};
    if (!error) error = spng_get_ihdr(ctx.get(), &ihdr);
    size_t bytes = 0;
    if (!error) error = spng_decoded_image_size(ctx.get(), SPNG_FMT_RGBA8, &bytes);
    if (error) return spng_strerror(error);
    pixels.resize(bytes);
    error = spng_decode_image(ctx.get(), pixels.data(), bytes, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS);
    if (error) {
      std::vector<uint8_t>().swap(pixels);
      return spng_strerror(error);
    }
    picture[0] = ihdr.width;
    picture[1] = ihdr.height;
    picture[2] = uint32_t(reinterpret_cast<uintptr_t>(pixels.data()));
    return nullptr;
  } catch (const std::bad_alloc&) {
    return "not enough memory";
  } catch (const std::length_error&) {
    // A vector's largest size is 2 GiB less a byte here.
    return "not enough memory";
  }
}

}  // extern "C"
