// tilepick run as a user runs it, in a directory of its own, and what a
// file tilepak lays out holds, read from its bytes.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dt1_fixture.h"
#include "run.h"

inline const std::string pick_banner =
    "tilepick 1.0 : blocks of dt1 files to one\n"
    "=========================================\n";

inline run_result tilepick(const temp_dir& dir, const std::vector<std::string>& args,
                           const run_options& options = {}) {
  return run_program(TILEPICK_PATH, args, dir.path(), options);
}

inline int32_t le32(const std::string& file, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | uint8_t(file.at(at + size_t(i)));
  return int32_t(v);
}

inline int32_t blocks_in(const std::string& file) { return le32(file, 268); }

// Block b of a file laid out as tilepak lays one: its header but for where
// its area lies, then the area, whose offsets are its own.
inline std::string block_bytes(const std::string& file, int32_t b) {
  const size_t at = size_t(276 + 96 * b);
  std::string header = file.substr(at, 96);
  header.replace(72, 4, 4, '\0');
  return header + file.substr(size_t(le32(file, at + 72)), size_t(le32(file, at + 76)));
}

// Every block of `out` is block picks[i] of `in`, and the file is laid out
// as tilepak lays one: it ends with the last area.
inline void expect_blocks(const std::string& out, const std::string& in,
                          const std::vector<int32_t>& picks) {
  ASSERT_GE(out.size(), 276u);
  ASSERT_EQ(blocks_in(out), int32_t(picks.size()));
  size_t end = 276 + 96 * picks.size();
  for (size_t i = 0; i < picks.size(); ++i) {
    EXPECT_EQ(le32(out, 276 + 96 * i + 72), int32_t(end)) << "block " << i;
    end += size_t(le32(out, 276 + 96 * i + 76));
    EXPECT_EQ(block_bytes(out, int32_t(i)), block_bytes(in, picks[i])) << "block " << i;
  }
  EXPECT_EQ(out.size(), end);
}

inline std::vector<int32_t> counting(int32_t from, int32_t to) {
  std::vector<int32_t> v;
  for (int32_t b = from;; b += from <= to ? 1 : -1) {
    v.push_back(b);
    if (b == to) break;
  }
  return v;
}
