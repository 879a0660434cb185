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

// A write-only packfile that gathers bytes into pieces for a sink. The
// library writes a PCX file one byte at a time, so putc must stay cheap.
struct piece_writer {
  const pcx_sink* sink;
  bool failed = false;
  size_t used = 0;
  uint8_t piece[1 << 16];

  void flush() {
    if (used > 0 && !failed) failed = !(*sink)(piece, used);
    used = 0;
  }
};

int piece_close(void*) { return 0; }
int piece_getc(void*) { return EOF; }
int piece_ungetc(int, void*) { return EOF; }
long piece_read(void*, long, void*) { return 0; }
int piece_putc(int c, void* user) {
  auto* w = static_cast<piece_writer*>(user);
  if (w->used == sizeof w->piece) w->flush();
  w->piece[w->used++] = uint8_t(c);
  return c;
}
long piece_write(const void* p, long n, void* user) {
  auto* bytes = static_cast<const uint8_t*>(p);
  for (long i = 0; i < n; ++i) piece_putc(bytes[i], user);
  return n;
}
int piece_seek(void*, int) { return -1; }
int piece_eof(void*) { return 0; }
int piece_error(void* user) { return static_cast<piece_writer*>(user)->failed; }

const PACKFILE_VTABLE piece_vtable = {
    piece_close, piece_getc,  piece_ungetc, piece_read,  piece_putc,
    piece_write, piece_seek, piece_eof,    piece_error,
};

}  // namespace

bool write_pcx(BITMAP* bitmap, const PALETTE pal, const pcx_sink& sink) {
  std::unique_ptr<piece_writer> writer(new piece_writer);  // piece left unset
  writer->sink = &sink;
  PACKFILE* f = pack_fopen_vtable(&piece_vtable, writer.get());
  if (!f) return false;
  save_pcx_pf(f, bitmap, pal);
  pack_fclose(f);
  writer->flush();
  return !writer->failed;
}

byte_buffer encode_pcx(BITMAP* bitmap, const PALETTE pal) {
  byte_buffer out;
  out.reserve(size_t(bitmap->w) * size_t(bitmap->h) / 4 + 1024);
  const bool written = write_pcx(bitmap, pal, [&](const uint8_t* p, size_t n) {
    out.insert(out.end(), p, p + n);
    return true;
  });
  return written ? out : byte_buffer{};
}
