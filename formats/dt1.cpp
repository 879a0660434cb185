/*
 * Converts the three DT1 records to and from bytes. Each encoder appends one record's fields to
 * out in file order, and each decoder reads the same fields at their fixed offsets from pos. A
 * record that is decoded and then encoded again gives back the same bytes, reserved runs included.
 * Signed fields go through the unsigned writers by a cast, which keeps their bits, and the
 * decoders read them back as signed.
 */
#include "dt1.h"

void encode_dt1_header(byte_buffer& out, const dt1_header& h) {
  put_u32(out, uint32_t(h.marker_1));
  put_u32(out, uint32_t(h.marker_2));
  // The 260 reserved bytes go out as held, filling offsets 8 to 267.
  out.insert(out.end(), h.reserved.begin(), h.reserved.end());
  put_u32(out, uint32_t(h.block_count));
  put_u32(out, uint32_t(h.block_headers_offset));
}

void encode_block_header(byte_buffer& out, const block_header& h) {
  put_u32(out, uint32_t(h.direction));
  put_u16(out, uint16_t(h.roof_y));
  put_u8(out, h.tile_sound);
  put_u8(out, h.animated);
  put_u32(out, uint32_t(h.height));
  put_u32(out, uint32_t(h.width));
  put_u32(out, h.reserved_1);
  put_u32(out, uint32_t(h.orientation));
  put_u32(out, uint32_t(h.main_index));
  put_u32(out, uint32_t(h.sub_index));
  put_u32(out, uint32_t(h.frame_rarity));
  put_u32(out, h.unknown);
  // The 25 flag bytes and the 7 reserved bytes after them together fill offsets 40 to 71.
  out.insert(out.end(), h.subtile_flags.begin(), h.subtile_flags.end());
  out.insert(out.end(), h.reserved_2.begin(), h.reserved_2.end());
  put_u32(out, uint32_t(h.subtiles_offset));
  put_u32(out, uint32_t(h.subtiles_length));
  put_u32(out, uint32_t(h.subtile_count));
  out.insert(out.end(), h.reserved_3.begin(), h.reserved_3.end());
}

void encode_subtile_header(byte_buffer& out, const subtile_header& h) {
  put_u16(out, uint16_t(h.x));
  put_u16(out, uint16_t(h.y));
  put_u16(out, h.reserved_1);
  put_u8(out, h.grid_x);
  put_u8(out, h.grid_y);
  put_u16(out, h.format);
  put_u32(out, uint32_t(h.data_length));
  put_u16(out, h.reserved_2);
  put_u32(out, uint32_t(h.data_offset));
}

// Copies n bytes one at a time through src.u8, so a run that crosses the end of the source reads 0
// for the bytes past it, as the scalar fields do.
template <size_t n>
static void read_run(const byte_source& src, int64_t pos,
                     std::array<uint8_t, n>& run) {
  for (size_t i = 0; i < n; ++i) run[i] = src.u8(pos + int64_t(i));
}

dt1_header decode_dt1_header(const byte_source& src, int64_t pos) {
  dt1_header h;
  h.marker_1 = src.i32(pos);
  h.marker_2 = src.i32(pos + 4);
  read_run(src, pos + 8, h.reserved);
  // 268 is 8 plus the 260 reserved bytes.
  h.block_count = src.i32(pos + 268);
  h.block_headers_offset = src.i32(pos + 272);
  return h;
}

block_header decode_block_header(const byte_source& src, int64_t pos) {
  block_header h;
  h.direction = src.i32(pos);
  h.roof_y = src.i16(pos + 4);
  h.tile_sound = src.u8(pos + 6);
  h.animated = src.u8(pos + 7);
  h.height = src.i32(pos + 8);
  h.width = src.i32(pos + 12);
  h.reserved_1 = src.u32(pos + 16);
  h.orientation = src.i32(pos + 20);
  h.main_index = src.i32(pos + 24);
  h.sub_index = src.i32(pos + 28);
  h.frame_rarity = src.i32(pos + 32);
  h.unknown = src.u32(pos + 36);
  read_run(src, pos + 40, h.subtile_flags);
  // 65 is 40 plus the 25 flag bytes; the record is packed, so there is no padding here.
  read_run(src, pos + 65, h.reserved_2);
  h.subtiles_offset = src.i32(pos + 72);
  h.subtiles_length = src.i32(pos + 76);
  h.subtile_count = src.i32(pos + 80);
  read_run(src, pos + 84, h.reserved_3);
  return h;
}

subtile_header decode_subtile_header(const byte_source& src, int64_t pos) {
  subtile_header h;
  h.x = src.i16(pos);
  h.y = src.i16(pos + 2);
  h.reserved_1 = src.u16(pos + 4);
  h.grid_x = src.u8(pos + 6);
  h.grid_y = src.u8(pos + 7);
  h.format = src.u16(pos + 8);
  // The record is packed, so this int32 starts at 10, not at a multiple of 4.
  h.data_length = src.i32(pos + 10);
  h.reserved_2 = src.u16(pos + 14);
  h.data_offset = src.i32(pos + 16);
  return h;
}
