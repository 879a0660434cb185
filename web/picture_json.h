// The page's calls for art in colours the palette lacks: a sheet mapped to
// the palette, to be shown before it is taken, and a picture imported as
// new blocks. Both run tilepak's own core, so the page gets the bytes the
// command line does.
#pragma once

#include <cstdint>
#include <string>

// The sheet at sheet_path, of the kind `code` ("fa", "fs", "wu", "wd"),
// read as `tilepak -nearest` reads it with the palette file at
// palette_path, dithered within the blocks the table at table_path places
// on it when asked ("" for no table). On success the mapped sheet goes to
// out_path as an indexed PNG as tilerip -png writes it, which tilepak packs
// to the same bytes. JSON:
//   {"problem": "<why it was refused, or empty>",
//    "lines": ["<each line tilepak prints of it>", ...],
//    "moved": {"pixels": N, "colours": K, "largest": "9.1"}}
std::string map_sheet_json(const std::string& sheet_path, const std::string& code,
                           const std::string& table_path, const std::string& palette_path,
                           bool dither, const std::string& out_path);

// The picture at picture_path imported as floors ("floor") or upper walls
// ("wall", with their orientation), with the palette file at palette_path,
// colours the palette lacks moved to the nearest entry when `nearest`.
// On success the new blocks' DT1 file goes to out_path. JSON:
//   {"problem": "<why nothing was imported, or empty>",
//    "lines": ["<what was done>", ...],
//    "box": [W, H], "blocks": [[x, y], ...], "skipped": [[x, y], ...],
//    "holes": N, "moved": {"pixels": N, "colours": K, "largest": "9.1"}}
// with each block's box in the picture, in block order, and the boxes left
// out for holding no opaque pixel.
std::string import_picture_json(const std::string& picture_path, const std::string& kind,
                                int32_t orientation, int32_t main_index, int32_t sub_index,
                                int32_t frame_rarity, const std::string& palette_path,
                                bool nearest, bool dither, const std::string& out_path);
