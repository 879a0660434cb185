// The system's file calls, in one place per system: every other part of the
// project opens, replaces and seeks files through these.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "stdio_file.h"

enum class input_fault {
  none,
  cannot_open,  // missing, or no permission
  not_regular,  // a folder, a device or a FIFO: it may never end, or hang
  cannot_read,  // opened, but a read failed
};

// Opens a regular file for reading its bytes, and gives its size.
stdio_file open_input_file(const std::string& path, int64_t& size,
                           input_fault& fault);

// How many files open_input_file has opened in this process: tests count
// reads by it.
int64_t input_files_opened();

// The first max_bytes of a regular file (all of it by default). The size is
// known before reading, so nothing grows past what the file holds.
input_fault read_input_file(const std::string& path, std::vector<uint8_t>& out,
                            int64_t max_bytes = INT64_MAX);

// Where the system can, makes a large buffer's pages present in one call
// rather than one fault a page: a 4 MB file read costs a thousand faults
// less.
void prefault(void* bytes, size_t n);

// Whether anything (a file, a folder, ...) has this name.
bool path_exists(const std::string& path);

// A new, empty file beside final_path, opened for writing, with the
// permissions a plain create would give it; its name goes to temp_path.
stdio_file create_temp_file(const std::string& final_path, std::string& temp_path);

// Puts the file `from` in the place of `to`, replacing whatever is there.
bool replace_file(const std::string& from, const std::string& to);
void remove_file(const std::string& path);

// Offsets past 2 GB, whatever the width of long.
bool seek_file(std::FILE* f, int64_t pos);
bool seek_file_end(std::FILE* f);

// The permission bits a file that is replaced keeps.
struct file_mode {
  bool known = false;
  uint32_t bits = 0;
};
file_mode mode_of(const std::string& path);
void set_mode(const std::string& path, const file_mode& mode);

// Past a file-size limit, writes fail and are reported, instead of the
// process being killed with its temporary files left behind.
void report_oversized_writes();
