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
  int16_t i16() { return int16_t(u8() | u8() << 8); }
  uint16_t u16() { return uint16_t(u8() | u8() << 8); }
  int32_t i32() { return int32_t(uint32_t(u16()) | uint32_t(u16()) << 16); }
};
