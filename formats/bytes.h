// Byte helpers, little-endian but for PNG's be32. File fields are always assembled byte by byte,
// never by casting a struct over the bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

using byte_buffer = std::vector<uint8_t>;

// Where bytes go as they are made; false when they could not be taken.
using byte_sink = std::function<bool(const uint8_t* bytes, size_t n)>;

inline void put_u8(byte_buffer& out, uint32_t v) { out.push_back(uint8_t(v)); }
inline void put_u16(byte_buffer& out, uint32_t v) {
  out.push_back(uint8_t(v));
  out.push_back(uint8_t(v >> 8));
}
inline void put_u32(byte_buffer& out, uint32_t v) {
  out.push_back(uint8_t(v));
  out.push_back(uint8_t(v >> 8));
  out.push_back(uint8_t(v >> 16));
  out.push_back(uint8_t(v >> 24));
}
inline uint32_t be32(const uint8_t* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

inline void put_zeros(byte_buffer& out, size_t n) { out.insert(out.end(), n, 0); }

// A read-only view of a file's bytes in which every byte outside the file
// reads as 0, so damaged files can be read on without bounds checks at
// each field.
struct byte_source {
  const uint8_t* data = nullptr;
  int64_t size = 0;

  uint8_t u8(int64_t pos) const {
    return pos >= 0 && pos < size ? data[pos] : 0;
  }
  uint16_t u16(int64_t pos) const {
    return uint16_t(u8(pos) | u8(pos + 1) << 8);
  }
  uint32_t u32(int64_t pos) const {
    return uint32_t(u8(pos)) | uint32_t(u8(pos + 1)) << 8 |
           uint32_t(u8(pos + 2)) << 16 | uint32_t(u8(pos + 3)) << 24;
  }
  int16_t i16(int64_t pos) const { return int16_t(u16(pos)); }
  int32_t i32(int64_t pos) const { return int32_t(u32(pos)); }
};
