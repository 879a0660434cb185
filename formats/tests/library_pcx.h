// The graphics library's own PCX decoder and encoder, through packfiles in
// memory one byte a call: what decode_pcx and encode_pcx are measured
// against.
#pragma once

#include <allegro.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "bytes.h"
#include "pcx_io.h"

namespace library_pcx {

// A read cursor over a borrowed byte range. The reader callbacks keep pos at or below size.
struct memory_reader {
  const uint8_t* data;
  size_t size;
  size_t pos = 0;
};

inline int reader_close(void*) { return 0; }
// Hands out one byte a call and returns EOF once every byte has been read.
inline int reader_getc(void* user) {
  auto* r = static_cast<memory_reader*>(user);
  return r->pos < r->size ? r->data[r->pos++] : EOF;
}
// Steps back one byte without checking that c matches it, and refuses at the start.
inline int reader_ungetc(int c, void* user) {
  auto* r = static_cast<memory_reader*>(user);
  if (r->pos == 0) return EOF;
  --r->pos;
  return c;
}
// Copies the smaller of n and the bytes left. A zero or negative n reads nothing.
inline long reader_read(void* p, long n, void* user) {
  auto* r = static_cast<memory_reader*>(user);
  const size_t got = n <= 0 ? 0 : std::min(size_t(n), r->size - r->pos);
  if (got > 0) std::memcpy(p, r->data + r->pos, got);
  r->pos += got;
  return long(got);
}
// A reading packfile accepts no writes.
inline int reader_putc(int, void*) { return EOF; }
inline long reader_write(const void*, long, void*) { return 0; }
// Only forward, relative moves are allowed. A negative offset or a jump past the end fails and
// leaves pos unchanged.
inline int reader_seek(void* user, int offset) {
  auto* r = static_cast<memory_reader*>(user);
  if (offset < 0 || size_t(offset) > r->size - r->pos) return -1;
  r->pos += size_t(offset);
  return 0;
}
inline int reader_eof(void* user) {
  auto* r = static_cast<memory_reader*>(user);
  return r->pos >= r->size;
}
inline int reader_error(void*) { return 0; }

// The entries follow PACKFILE_VTABLE's field order: close, getc, ungetc, read, putc, write, seek,
// eof, error.
inline const PACKFILE_VTABLE reader_vtable = {
    reader_close, reader_getc,  reader_ungetc, reader_read,  reader_putc,
    reader_write, reader_seek, reader_eof,    reader_error,
};

// Only for bytes check_pcx has passed: the library trusts the header. The
// palette is cleared first, as decode_pcx clears it.
inline bitmap_ptr load(const uint8_t* data, size_t size, PALETTE pal) {
  std::memset(pal, 0, sizeof(PALETTE));
  memory_reader reader{data, size};
  // The packfile points at reader on this stack frame, so it is closed before the function
  // returns.
  PACKFILE* f = pack_fopen_vtable(&reader_vtable, &reader);
  if (!f) return nullptr;
  // The library's bitmap is owned from here on. A failed decode gives a null pointer.
  bitmap_ptr b(load_pcx_pf(f, pal));
  pack_fclose(f);
  return b;
}

inline int writer_close(void*) { return 0; }
inline int writer_getc(void*) { return EOF; }
inline int writer_ungetc(int, void*) { return EOF; }
inline long writer_read(void*, long, void*) { return 0; }
inline int writer_putc(int c, void* user) {
  static_cast<byte_buffer*>(user)->push_back(uint8_t(c));
  return c;
}
// Appends all n bytes and reports every one as written.
inline long writer_write(const void* p, long n, void* user) {
  auto* bytes = static_cast<const uint8_t*>(p);
  static_cast<byte_buffer*>(user)->insert(static_cast<byte_buffer*>(user)->end(), bytes,
                                          bytes + n);
  return n;
}
// Writing is append-only, so any seek fails.
inline int writer_seek(void*, int) { return -1; }
inline int writer_eof(void*) { return 0; }
inline int writer_error(void*) { return 0; }

inline const PACKFILE_VTABLE writer_vtable = {
    writer_close, writer_getc,  writer_ungetc, writer_read,  writer_putc,
    writer_write, writer_seek, writer_eof,    writer_error,
};

// What save_pcx_pf writes, gathered in memory.
inline byte_buffer save(BITMAP* bitmap, const PALETTE pal) {
  byte_buffer out;
  // out is captured by address and closed before it is returned, while it is still alive.
  PACKFILE* f = pack_fopen_vtable(&writer_vtable, &out);
  if (!f) return {};
  save_pcx_pf(f, bitmap, pal);
  pack_fclose(f);
  return out;
}

}  // namespace library_pcx
