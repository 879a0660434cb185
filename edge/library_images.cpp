/*
 * Copies pixels between library bitmaps and core images, converts palettes both ways, and points
 * the library's PCX loader and saver at memory through two packfile vtables. The reader serves
 * bytes from a buffer, and the writer appends every byte to a byte_buffer. load runs the reader
 * through load_pcx_pf, then copies the result into a core image. The image overload of save
 * converts the image and the palette first, then gathers what save_pcx_pf writes.
 */
#include "library_images.h"

#include <algorithm>
#include <cstring>

library_bitmap_ptr library_copy(const image8* image) {
  library_bitmap_ptr b(create_bitmap_ex(8, image->w, image->h));
  if (!b) return nullptr;
  // Copies row by row through each side's line pointers, so neither bitmap needs its rows back to
  // back.
  for (int y = 0; y < image->h; ++y) std::memcpy(b->line[y], image->line[y], size_t(image->w));
  return b;
}

bitmap_ptr image_copy(BITMAP* bitmap) {
  // The row copies below assume one byte a pixel, which only depth 8 gives.
  if (bitmap_color_depth(bitmap) != 8) return nullptr;
  bitmap_ptr image = new_image(bitmap->w, bitmap->h);
  if (!image) return nullptr;
  for (int y = 0; y < bitmap->h; ++y)
    std::memcpy(image->line[y], bitmap->line[y], size_t(bitmap->w));
  return image;
}

void library_palette(const palette6 in, PALETTE out) {
  // Components are copied unscaled; the library's fourth field is always set to 0.
  for (int i = 0; i < PAL_SIZE; ++i) out[i] = {in[i].r, in[i].g, in[i].b, 0};
}

void image_palette(const PALETTE in, palette6 out) {
  for (int i = 0; i < PAL_SIZE; ++i)
    out[i] = {uint8_t(in[i].r), uint8_t(in[i].g), uint8_t(in[i].b)};
}

namespace library_pcx {

namespace {

struct memory_reader {
  const uint8_t* data;
  size_t size;
  size_t pos = 0;
};

int reader_close(void*) { return 0; }
int reader_getc(void* user) {
  auto* r = static_cast<memory_reader*>(user);
  // Returns the next byte and advances, or EOF once pos reaches size.
  return r->pos < r->size ? r->data[r->pos++] : EOF;
}
int reader_ungetc(int c, void* user) {
  auto* r = static_cast<memory_reader*>(user);
  // Only pos steps back and c is not stored, so the next getc returns the buffer's own byte
  // whatever c was.
  if (r->pos == 0) return EOF;
  --r->pos;
  return c;
}
long reader_read(void* p, long n, void* user) {
  auto* r = static_cast<memory_reader*>(user);
  // Clamped to the bytes left: asking for 100 with 30 left copies 30 and returns 30, and n of 0 or
  // less reads nothing.
  const size_t got = n <= 0 ? 0 : std::min(size_t(n), r->size - r->pos);
  if (got > 0) std::memcpy(p, r->data + r->pos, got);
  r->pos += got;
  return long(got);
}
int reader_putc(int, void*) { return EOF; }
long reader_write(const void*, long, void*) { return 0; }
int reader_seek(void* user, int offset) {
  auto* r = static_cast<memory_reader*>(user);
  // Only a forward seek that stays within the data succeeds; a backward one or one past the end
  // returns -1 and leaves pos as it was.
  if (offset < 0 || size_t(offset) > r->size - r->pos) return -1;
  r->pos += size_t(offset);
  return 0;
}
int reader_eof(void* user) {
  auto* r = static_cast<memory_reader*>(user);
  return r->pos >= r->size;
}
int reader_error(void*) { return 0; }

const PACKFILE_VTABLE reader_vtable = {
    reader_close, reader_getc,  reader_ungetc, reader_read,  reader_putc,
    reader_write, reader_seek, reader_eof,    reader_error,
};

// The library writes a PCX file one byte at a call.
int writer_close(void*) { return 0; }
int writer_getc(void*) { return EOF; }
int writer_ungetc(int, void*) { return EOF; }
long writer_read(void*, long, void*) { return 0; }
int writer_putc(int c, void* user) {
  static_cast<byte_buffer*>(user)->push_back(uint8_t(c));
  return c;
}
long writer_write(const void* p, long n, void* user) {
  auto* bytes = static_cast<const uint8_t*>(p);
  static_cast<byte_buffer*>(user)->insert(static_cast<byte_buffer*>(user)->end(), bytes,
                                          bytes + n);
  return n;
}
// The writer only ever appends, so it cannot seek.
int writer_seek(void*, int) { return -1; }
int writer_eof(void*) { return 0; }
int writer_error(void*) { return 0; }

const PACKFILE_VTABLE writer_vtable = {
    writer_close, writer_getc,  writer_ungetc, writer_read,  writer_putc,
    writer_write, writer_seek, writer_eof,    writer_error,
};

}  // namespace

bitmap_ptr load(const uint8_t* data, size_t size, palette6 pal) {
  PALETTE theirs;
  // Both palettes are zeroed first, so entries the loader leaves unset read 0, and pal comes back
  // cleared even when loading fails.
  std::memset(theirs, 0, sizeof theirs);
  std::memset(pal, 0, sizeof(palette6));
  memory_reader reader{data, size};
  PACKFILE* f = pack_fopen_vtable(&reader_vtable, &reader);
  if (!f) return nullptr;
  library_bitmap_ptr b(load_pcx_pf(f, theirs));
  pack_fclose(f);
  image_palette(theirs, pal);
  // A failed load, or a bitmap that isn't 8-bit (image_copy refuses it), gives null.
  return b ? image_copy(b.get()) : nullptr;
}

byte_buffer save(BITMAP* bitmap, const PALETTE pal) {
  byte_buffer out;
  PACKFILE* f = pack_fopen_vtable(&writer_vtable, &out);
  if (!f) return {};
  save_pcx_pf(f, bitmap, pal);
  pack_fclose(f);
  return out;
}

byte_buffer save(const image8* image, const palette6 pal) {
  const library_bitmap_ptr b = library_copy(image);
  PALETTE theirs;
  library_palette(pal, theirs);
  // A library copy that could not be made gives empty bytes.
  return b ? save(b.get(), theirs) : byte_buffer{};
}

}  // namespace library_pcx
