// The programs of the browser edition, run in the module as their command
// lines would run them.
#pragma once

#include <string>
#include <vector>

// Runs "tilerip", "tilepak", "tileview" or "tilepick" in the current
// directory with `args`, one argument a line: its messages on standard
// output, flushed, and its exit status; 2, with a message, for a program
// it does not know.
int run_program(const std::string& program, const std::string& args);

// The arguments of such a text: none for "", else one a line.
std::vector<std::string> arguments_of(const std::string& args);
