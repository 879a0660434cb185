// A Windows command line that the C runtime splits back into exactly the
// given program and arguments.
#pragma once

#include <string>
#include <vector>

std::string command_line(const std::string& program, const std::vector<std::string>& args);
