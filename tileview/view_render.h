// Drawing a laid-out page as 8-bit RGBA rows, a band at a time: memory
// grows with the page's width, not with its height.
#pragma once

#include <array>
#include <cstdint>
#include <functional>

#include "dt1_loader.h"
#include "palette.h"
#include "view_layout.h"

// The palette's colours at 8 bits, opaque; colour 0 clear.
using view_colours = std::array<std::array<uint8_t, 4>, 256>;
view_colours view_colours_of(const palette_bytes& bytes);

// The colour of each flag bit and of a grid's lines.
extern const std::array<uint8_t, 4> flag_colours[flag_bits];

using row_sink = std::function<bool(const uint8_t* rgba)>;

// Hands the page's rows to `row`, top to bottom; false once it fails.
// Throws std::bad_alloc when a band's bitmaps cannot be made.
bool render_page(const dt1_model& model, const view_page& page,
                 const view_colours& colours, const row_sink& row);
