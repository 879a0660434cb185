/*
 * Turns a text of one argument a line into words and runs the named program's main with a C-style
 * argv built from them, giving its status, or 2 for a name it does not know.
 */
#include "run_program.h"

#include <cstdio>
#include <vector>

#include "pak_program.h"
#include "pick_program.h"
#include "rip_program.h"
#include "view_program.h"

std::vector<std::string> arguments_of(const std::string& args) {
  std::vector<std::string> words;
  // Empty text gives no arguments rather than one empty one; "a\n\nb" gives "a", "", "b".
  if (args.empty()) return words;
  size_t start = 0;
  for (size_t end; (end = args.find('\n', start)) != std::string::npos; start = end + 1)
    words.push_back(args.substr(start, end - start));
  words.push_back(args.substr(start));
  return words;
}

int run_program(const std::string& program, const std::string& args) {
  std::vector<std::string> words = {program};
  for (std::string& w : arguments_of(args)) words.push_back(std::move(w));
  std::vector<char*> argv;
  // argv points into the words' own buffers, so words must stay unchanged until the call returns.
  for (std::string& w : words) argv.push_back(&w[0]);
  argv.push_back(nullptr);
  const int argc = int(words.size());
  int status = 2;
  // No graphics library to start: the core needs none.
  if (program == "tilerip") status = tilerip_main(argc, argv.data(), nullptr);
  else if (program == "tilepak") status = tilepak_main(argc, argv.data(), nullptr);
  else if (program == "tileview") status = tileview_main(argc, argv.data());
  else if (program == "tilepick") status = tilepick_main(argc, argv.data());
  else std::printf("no program %s here\n", program.c_str());
  std::fflush(stdout);
  return status;
}
