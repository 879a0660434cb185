// Sub-tile pixel codings.
//
// Raw diamond (format 1): the 256 pixels of a floor diamond in diamond order,
// rows 0 to 14 of diamond_rows, each row left to right. Nothing else.
//
// Run-length (every other format): rows of a 32-pixel-wide box from the top,
// each row zero or more runs and then the terminator 0, 0:
//   gap    1 byte   transparent pixels skipped before the run
//   count  1 byte   pixels in the run
//   pixels count bytes
// Floors code the 15 diamond rows (0x2005), walls the 32 rows of a cell
// (0x1001). Colour 0 is transparent and never stored in a run.
//
// A sheet's point is its colour index inside the bitmap and -1 outside it;
// points put outside a target are dropped.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "bytes.h"
#include "dt1.h"

struct image8;

struct diamond_row {
  int x_offset;
  int width;
};

constexpr std::array<diamond_row, 15> diamond_rows = {{
    {14, 4}, {12, 8}, {10, 12}, {8, 16}, {6, 20}, {4, 24}, {2, 28}, {0, 32},
    {2, 28}, {4, 24}, {6, 20}, {8, 16}, {10, 12}, {12, 8}, {14, 4},
}};
constexpr int diamond_pixels = 256;
constexpr int diamond_height = 15;
constexpr int cell_size = 32;

// The longest run-length codings. A row of w points coded as k runs holding
// p pixels takes 2 + 2k + p bytes. Runs are maximal, so k - 1 gaps of at
// least one point lie between them, while the first gap may be 0:
// p + k - 1 <= w, so k <= (w + 1) / 2 and p <= w + 1 - k, and the row takes
// at most 3 + w + k bytes. For w = 32 that is 16 runs holding 17 pixels
// (x.x.x.x.x.x.x.xx.x.x.x.x.x.x.x.x), 51 bytes, and 32 such rows 1632. A
// diamond row of even width w takes at most 3 + 3w / 2; its 15 rows, 256
// points, at most 45 + 384 = 429 bytes.
constexpr int max_rle_row_bytes = 3 + cell_size + (cell_size + 1) / 2;
static_assert(max_rle_row_bytes == 51, "x.x.x.x.x.x.x.xx.x.x.x.x.x.x.x.x");
constexpr int max_rle_cell_bytes = cell_size * max_rle_row_bytes;
constexpr int max_rle_diamond_bytes = 3 * diamond_height + 3 * diamond_pixels / 2;
static_assert(max_rle_cell_bytes == 1632 && max_rle_diamond_bytes == 429, "");

// write_rle_cell modes: through the diamond, or over the whole cell.
constexpr int rle_diamond_mode = -1;
constexpr int rle_whole_cell_mode = 0;

// Yes/no tests: -1 for yes, 0 for no. (x, y) is the box's top-left corner.
int diamond_is_opaque(const image8* sheet, int64_t x, int64_t y);
int diamond_is_empty(const image8* sheet, int64_t x, int64_t y);
int cell_is_empty(const image8* sheet, int64_t x, int64_t y);

// Encoders append one sub-tile's data to out.
void write_raw_diamond(byte_buffer& out, const image8* sheet, int64_t x,
                       int64_t y);
void write_rle_cell(byte_buffer& out, const image8* sheet, int64_t x,
                    int64_t y, int mode);

// A floor diamond read once for the builder: both tests and the coding come
// from the same read, with the same rules as the functions above. Rows of a
// box that lies wholly inside the sheet are read in place.
struct diamond_view {
  const uint8_t* rows[diamond_height];  // the box's 32 points of each row
  uint32_t bits[diamond_height];        // bit j: diamond point j is not 0
  uint8_t cut[diamond_height][cell_size];  // rows cut by the sheet's edge
};
void view_diamond(const image8* sheet, int64_t x, int64_t y, diamond_view& v);
bool diamond_view_empty(const diamond_view& v);
bool diamond_view_opaque(const diamond_view& v);
// Appends what the floor builder stores for a diamond: raw when it is
// opaque, else run-length through the diamond; returns the format.
uint16_t append_diamond(byte_buffer& out, const diamond_view& v);

void decode_raw_diamond(image8* target, int64_t x, int64_t y,
                        const uint8_t* data, int64_t length);
void decode_rle(image8* target, int64_t x, int64_t y, const uint8_t* data,
                int64_t length);

// A sub-tile as the extractor holds it: its header and a view of its data in
// the loaded file. Only data_available bytes are there; the rest of
// data_length lies past the end of the file and reads as 0.
struct loaded_subtile {
  subtile_header header;
  const uint8_t* data = nullptr;
  int64_t data_available = 0;
};

void draw_block(image8* target, int64_t x, int64_t y,
                const std::vector<loaded_subtile>& subtiles);
// Sets drawn[i] for every colour index i that draw_block can put for these
// sub-tiles, wherever they are drawn; reads the data, writes no pixel.
void mark_indices_drawn(const std::vector<loaded_subtile>& subtiles,
                        std::array<bool, 256>& drawn);

// The rows, relative to the sub-tile's own y, that its decoder puts points
// on (whatever their colour, inside a target or not).
struct row_span {
  bool any = false;
  int64_t top = 0;
  int64_t bottom = 0;
};
row_span rows_put(const loaded_subtile& subtile);

// The box, relative to the sub-tile's own x and y, of every point its
// decoder puts; right and bottom are the last column and row.
struct point_box {
  bool any = false;
  int64_t left = 0, top = 0, right = 0, bottom = 0;
};
point_box points_put(const loaded_subtile& subtile);
