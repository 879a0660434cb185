// The graphics library as these tools use it: started without any display,
// 8-bit memory bitmaps, PCX files loaded unchanged and saved to memory so that
// every write can be checked.
#pragma once

#include <allegro.h>

#include <functional>
#include <memory>
#include <string>

#include "bytes.h"

// Starts the library with no system driver (no window, no display needed),
// colour depth 8, and loading that never converts colour depths.
void start_library();

struct bitmap_destroyer {
  void operator()(BITMAP* b) const { destroy_bitmap(b); }
};
using bitmap_ptr = std::unique_ptr<BITMAP, bitmap_destroyer>;

// PCX stores sizes in 16 bits.
constexpr int max_pcx_side = 65535;

// A cleared 8-bit bitmap, or null when it is too large or cannot be allocated.
bitmap_ptr make_sheet(long long width, long long height);

// Null when the file cannot be read as a PCX image.
bitmap_ptr load_sheet(const std::string& path, PALETTE pal);

// The PCX file of a bitmap with its palette.
byte_buffer encode_pcx(BITMAP* bitmap, const PALETTE pal);

// The same bytes handed to `sink` in pieces as they are made, so that a large
// sheet never needs its whole file in memory. False once the sink fails.
using pcx_sink = std::function<bool(const uint8_t* bytes, size_t n)>;
bool write_pcx(BITMAP* bitmap, const PALETTE pal, const pcx_sink& sink);
