/*
 * Checks that run_program_frame prints the banner and turns each way a run ends into a message and
 * status: a normal return keeps its status and prints nothing more, while a thrown fatal_error,
 * bad_alloc or length_error each print their own message and give 1.
 */
#include "program.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

#include "fatal.h"

namespace {

// Eight characters long, so the expected output underlines it with eight '=' signs.
const char banner[] = "a banner";

int run_frame(int (*run)(int, char**)) {
  char name[] = "prog", arg[] = "x";
  char* argv[] = {name, arg, nullptr};
  // argc is 2 for the two named arguments, and argv ends in nullptr as main's does.
  return run_program_frame(banner, "usage\n", 2, argv, run);
}

}  // namespace

// Whatever escapes a run becomes a message and status 1, never an abort.
TEST(ProgramFrame, EveryEscapeBecomesStatusOne) {
  const struct {
    int (*run)(int, char**);
    int status;
    std::string message;
  } cases[] = {
      {[](int, char**) { return 0; }, 0, ""},
      {[](int, char**) -> int { throw fatal_error("can't open x\n"); }, 1, "can't open x\n"},
      {[](int, char**) -> int { throw std::bad_alloc(); }, 1, "not enough memory\n"},
      {[](int, char**) -> int { throw std::length_error("vector"); }, 1, "error : vector\n"},
  };
  for (const auto& c : cases) {
    // Capture starts before each run so that the banner is caught along with the message.
    testing::internal::CaptureStdout();
    const int status = run_frame(c.run);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "a banner\n========\n" + c.message);
    EXPECT_EQ(status, c.status);
  }
}
