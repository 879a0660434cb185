/*
 * Removes the directory and the four-character extension from a DT1 path.
 */
#include "output_name.h"

#include "fatal.h"

std::string output_name_of(const std::string& dt1_path) {
  // For example, maps\floor.dt1 gives floor; '/' is not a separator.
  const size_t separator = dt1_path.find_last_of("\\:");
  const std::string file =
      separator == std::string::npos ? dt1_path : dt1_path.substr(separator + 1);
  constexpr size_t extension = 4;
  if (file.size() <= extension)
    throw fatal_error("can't name the output files after " + dt1_path +
                      ": its name is 4 characters or fewer\n");
  return file.substr(0, file.size() - extension);
}
