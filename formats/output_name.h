// How the programs that read a DT1 file name what they write beside it.
#pragma once

#include <string>

// The output name: the DT1 path after its last '\' or ':', less its last
// four characters. Throws fatal_error when nothing would be left.
std::string output_name_of(const std::string& dt1_path);
