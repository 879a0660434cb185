// Bitmaps can't be made before the library is started.
#include <gtest/gtest.h>

#include "library.h"

namespace {

class library_environment : public ::testing::Environment {
 public:
  void SetUp() override { start_library(); }
};

const bool registered =
    (::testing::AddGlobalTestEnvironment(new library_environment), true);

}  // namespace
