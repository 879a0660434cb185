// Takes fuzzer bytes apart into the values a harness needs.
#pragma once

#include <cstddef>
#include <cstdint>

struct fuzz_input {
  const uint8_t* data;
  size_t size;

  uint8_t u8() {
    if (size == 0) return 0;
    --size;
    return *data++;
  }
  // Each read is its own statement: the operands of | are not sequenced.
  uint16_t u16() {
    const uint16_t low = u8();
    return uint16_t(low | u8() << 8);
  }
  int16_t i16() { return int16_t(u16()); }
  uint32_t u32() {
    const uint32_t low = u16();
    return low | uint32_t(u16()) << 16;
  }
  int32_t i32() { return int32_t(u32()); }
};
