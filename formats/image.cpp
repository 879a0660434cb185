#include "image.h"

#include <cstdint>
#include <cstring>
#include <new>

bitmap_ptr new_image(int width, int height, bool cleared) {
  if (width < 0 || height < 0) return nullptr;
  const size_t w = size_t(width), h = size_t(height);
  // The pixels start a multiple of 64 bytes into the block: their rows keep
  // the allocator's alignment, as the library's bitmaps' rows do.
  constexpr size_t align = 64;
  const size_t pixels_at = (sizeof(image8) + h * sizeof(uint8_t*) + align - 1) / align * align;
  if (h > 0 && w > (SIZE_MAX - pixels_at) / h) return nullptr;
  const size_t size = pixels_at + w * h;
  void* block = cleared ? std::calloc(size, 1) : std::malloc(size);
  if (!block) return nullptr;
  bitmap_ptr image(new (block) image8);
  image->w = width;
  image->h = height;
  uint8_t* pixels = static_cast<uint8_t*>(block) + pixels_at;
  for (size_t y = 0; y < h; ++y) image->line[y] = pixels + y * w;
  return image;
}

void clear_image(image8* image, uint8_t colour) {
  if (image->h > 0)
    std::memset(image->line[0], colour, size_t(image->w) * size_t(image->h));
}
