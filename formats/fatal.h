// A fatal error: the complete message to print before ending with status 1.
// Thrown where the fault is found and caught in main, so that every open
// file, temporary output and bitmap is released on the way out.
#pragma once

#include <stdexcept>
#include <string>

struct fatal_error : std::runtime_error {
  explicit fatal_error(const std::string& message)
      : std::runtime_error(message) {}
};
