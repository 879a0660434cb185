// Starts the graphics library once for a test program.
#pragma once

#include <gtest/gtest.h>

#include "library.h"

class library_environment : public ::testing::Environment {
 public:
  void SetUp() override { start_library(); }
};

inline const bool library_registered [[maybe_unused]] =
    (::testing::AddGlobalTestEnvironment(new library_environment), true);
