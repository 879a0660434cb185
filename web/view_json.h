// What the page needs to tell which block a click falls on: where each
// block of tileview's pages lies, with the table row tilerip writes for it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pick_program.h"
#include "tile_set.h"
#include "view_layout.h"

// JSON, as
//   {"heading": "<the table's first line>",
//    "title": "<the DT1's path as given>: N blocks",
//    "table": <rows_json of that table, or null>,
//    "pages": [{"width": W, "height": H}, ...],
//    "blocks": [{"block": N, "page": P, "x": X, "y": Y, "w": W, "h": H,
//                "row": "<its line of the table>",
//                "cells": [{"column": "11", "points": [[x, y], ...]}, ...]},
//               ...]}
// with each block's box on its page and, with the flags drawn, the 25
// diamonds of its flag grid in the table's column order. A row is "" and
// the table null when tilerip could not rip the file (a sheet past a PCX
// file's sides); the table is null too for a file of no blocks. Throws fatal_error, with tileview's message, for a file
// tileview refuses.
std::string view_json(const std::string& dt1_path, bool flags);

// The same for a decoded set, named as a DT1 file of it would be. Its
// blocks are placed as tilerip places them.
std::string view_json_of(tile_set& set, const std::string& name, bool flags);

// The same, but the pages are laid out and drawn with `rows` (row_values
// int32s a block), when given, in the blocks' headers, as the page's edits
// would pack them; the table and each block's row stay the set's own, as
// tilerip writes them. `pages` gets the pages.
std::string edited_view_json(tile_set& set, const std::string& name, bool flags,
                             const std::vector<int32_t>* rows, std::vector<view_page>& pages);

// tilepick's command line after the program's name, read as tilepick reads
// it; throws fatal_error with its message.
pick_request pick_arguments(const std::vector<std::string>& args);

// The same for the set tilepick would write for `args`, its command line
// after the program's name (OUT, the inputs and their options), read from
// the blocks picked without writing OUT: the layout of that file, as
// view_json would give it. Throws fatal_error with tilepick's message for
// what tilepick refuses; its "opening" and count lines are printed.
std::string picked_view_json(const std::vector<std::string>& args, bool flags);

// text as a JSON string: well-formed UTF-8 as it is, control characters
// escaped, and any other byte as the Latin-1 character it would be.
std::string json_string(const std::string& text);
