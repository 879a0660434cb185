// askkey: waits for one of the given keys and ends with its code, so that a
// batch script can branch on the answer.
#include <clocale>
#include <cstdio>
#include <exception>
#include <string>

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
    print_now("no allowed key in \"" + std::string(argv[1]) + "\"\n");
    return status_nothing_allowed;
  }

  const bool prompted = argc > 2 && argv[2][0] != '\0';
  if (argc > 2) print_now(argv[2]);

  for (;;) {
    const int code = read_key();
    if (code == key_failure) {
      // The message gets a line of its own, not the end of the prompt's.
      print_now(std::string(prompted ? "\n" : "") + key_failure_reason() + "\n");
      return status_no_console;
    }
    if (allowed_codes[code]) {
      print_now(echo_text(code, utf8));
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
