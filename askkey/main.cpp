// askkey: waits for one of the given keys and ends with its code, so that a
// batch script can branch on the answer.
#include <clocale>
#include <cstdio>
#include <exception>

#include "key_codes.h"
#include "read_key.h"

namespace {

// Kept clear of every key code (32 to 254) and of 255, the status for no
// arguments.
constexpr int status_nothing_allowed = 1;
constexpr int status_no_console = 2;
constexpr int status_no_arguments = 255;

// A set flag means that the code ends the wait.
bool allowed_codes[256];

int ask(int argc, char** argv) {
  if (argc < 2) return status_no_arguments;
  std::setlocale(LC_ALL, "");
  const bool utf8 = terminal_is_utf8();

  // Nothing could end the wait, so don't start it.
  if (set_allowed_codes(argv[1], utf8, allowed_codes) == 0) {
    std::printf("no allowed key in \"%s\"\n", argv[1]);
    std::fflush(stdout);
    return status_nothing_allowed;
  }

  const bool prompted = argc > 2 && argv[2][0] != '\0';
  if (argc > 2) {
    std::printf("%s", argv[2]);
    std::fflush(stdout);
  }

  for (;;) {
    const int code = read_key();
    if (code == key_failure) {
      // The message gets a line of its own, not the end of the prompt's.
      std::printf("%s%s\n", prompted ? "\n" : "", key_failure_reason());
      std::fflush(stdout);
      return status_no_console;
    }
    if (allowed_codes[code]) {
      std::fputs(echo_text(code, utf8).c_str(), stdout);
      std::fflush(stdout);
      return code;
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return ask(argc, argv);
  } catch (const std::exception& e) {
    std::printf("\n%s\n", e.what());
  }
  std::fflush(stdout);
  return status_no_console;
}
