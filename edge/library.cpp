/*
 * Turns on the reporting of oversized writes, then starts the library with no system driver, at 8
 * bits, with colour conversion off.
 */
#include "library.h"

#include <allegro.h>

#include <cerrno>
#include <cstdlib>

#include "file_system.h"

void start_library() {
  report_oversized_writes();
  install_allegro(SYSTEM_NONE, &errno, std::atexit);
  set_color_depth(8);
  set_color_conversion(COLORCONV_NONE);
}
