// Inputs and the fault read_input_file must give for each; one that is
// refused leaves nothing read.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "file_system.h"

struct input_case {
  std::string path;
  input_fault fault;
};

inline void expect_input_faults(const std::vector<input_case>& cases) {
  for (const input_case& c : cases) {
    std::vector<uint8_t> bytes{1, 2, 3};
    EXPECT_EQ(read_input_file(c.path, bytes), c.fault) << c.path;
    if (c.fault != input_fault::none) {
      EXPECT_TRUE(bytes.empty()) << c.path;
    }
  }
}
