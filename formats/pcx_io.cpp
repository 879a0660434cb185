#include "pcx_io.h"

#include <cerrno>
#include <csignal>
#include <climits>
#include <cstdlib>

void start_library() {
  // Past a file-size limit, writes then fail with EFBIG and are reported,
  // instead of the process being killed with its temporary files left.
  std::signal(SIGXFSZ, SIG_IGN);
  install_allegro(SYSTEM_NONE, &errno, std::atexit);
  set_color_depth(8);
  set_color_conversion(COLORCONV_NONE);
}

bitmap_ptr make_sheet(long long width, long long height) {
  // The library computes a bitmap's size in an int.
  if (width <= 0 || height <= 0 || width > max_pcx_side ||
      height > max_pcx_side || width * height > INT_MAX)
    return nullptr;
  bitmap_ptr b(create_bitmap_ex(8, int(width), int(height)));
  if (b) clear_bitmap(b.get());
  return b;
}

bitmap_ptr load_sheet(const std::string& path, PALETTE pal) {
  return bitmap_ptr(load_pcx(path.c_str(), pal));
}

namespace {

// A write-only packfile that appends to a byte buffer.
int buffer_close(void*) { return 0; }
int buffer_getc(void*) { return EOF; }
int buffer_ungetc(int, void*) { return EOF; }
long buffer_read(void*, long, void*) { return 0; }
int buffer_putc(int c, void* user) {
  static_cast<byte_buffer*>(user)->push_back(uint8_t(c));
  return c;
}
long buffer_write(const void* p, long n, void* user) {
  auto* bytes = static_cast<const uint8_t*>(p);
  auto* out = static_cast<byte_buffer*>(user);
  out->insert(out->end(), bytes, bytes + n);
  return n;
}
int buffer_seek(void*, int) { return -1; }
int buffer_eof(void*) { return 0; }
int buffer_error(void*) { return 0; }

const PACKFILE_VTABLE buffer_vtable = {
    buffer_close, buffer_getc,  buffer_ungetc, buffer_read, buffer_putc,
    buffer_write, buffer_seek, buffer_eof,    buffer_error,
};

}  // namespace

byte_buffer encode_pcx(BITMAP* bitmap, const PALETTE pal) {
  byte_buffer out;
  out.reserve(size_t(bitmap->w) * size_t(bitmap->h) / 4 + 1024);
  PACKFILE* f = pack_fopen_vtable(&buffer_vtable, &out);
  if (!f) return {};
  save_pcx_pf(f, bitmap, pal);
  pack_fclose(f);
  return out;
}
