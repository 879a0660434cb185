/*
 * Prints a banner underlined to its length, shows usage when no argument is given, and otherwise
 * runs `run`, turning what it throws into a printed message and a return of 1.
 */
#include "program.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <string>

#include "fatal.h"

int run_program_frame(const char* banner, const char* usage, int argc,
                      char** argv, int (*run)(int argc, char** argv)) {
  std::printf("%s\n%s\n", banner, std::string(std::strlen(banner), '=').c_str());
  // argc counts the program name, so below 2 there are no arguments; showing usage then is not a
  // failure.
  if (argc < 2) {
    std::fputs(usage, stdout);
    return 0;
  }
  try {
    return run(argc, argv);
  } catch (const fatal_error& e) {
    // The fatal_error's text is printed as it is, with no prefix or added newline.
    std::fputs(e.what(), stdout);
  } catch (const std::bad_alloc&) {
    std::printf("not enough memory\n");
  } catch (const std::exception& e) {
    std::printf("error : %s\n", e.what());
  }
  std::fflush(stdout);
  return 1;
}
