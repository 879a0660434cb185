// What the page needs of the laid picture: where each block is drawn, and
// for each floor area the strip's pictures and the diamonds' places, so that
// an area can be drawn again from the picture itself, with another seed or
// another frame.
#pragma once

#include <string>
#include <vector>

#include "dt1_loader.h"
#include "laid_layout.h"
#include "view_layout.h"

// JSON, as
//   {"title": "<the DT1's path as given>: N blocks", "size": N, "seed": S,
//    "pages": [{"width": W, "height": H}, ...],
//    "blocks": [{"block": B, "page": P, "x": X, "y": Y, "w": W, "h": H}, ...],
//    "areas": [{"main": M, "sub": S, "animated": false, "page": P,
//               "x": X, "y": Y, "w": W, "h": H,
//               "strip": [{"block": B, "x": X, "y": Y, "w": W, "h": H,
//                          "dx": DX, "dy": DY}, ...],
//               "places": [[X, Y, K], ...]}, ...]}
// "blocks" holds every block drawn, as often as it is drawn, in drawing
// order, each with its box on its page. An area's box holds its diamonds
// and nothing else; its strip shows its blocks once each (an animated
// group's frames in order), each box DX, DY from the origin it was drawn
// at; a place is a diamond's origin and the strip's picture it shows (K,
// or -1 for a block past the strip's end).
std::string laid_json(const std::string& dt1_path, const tile_set& set,
                      const std::vector<view_page>& pages, const laid_options& laid);

// The laid picture of the DT1 file at dt1_path for `size` and `seed`, drawn
// with the palette file at palette_path as tileview -lay draws it, alone,
// when `draw`; its laid_json. Throws fatal_error with tileview's message.
std::string laid_view(const std::string& dt1_path, const std::string& palette_path, long long size,
                      uint32_t seed, bool draw);
