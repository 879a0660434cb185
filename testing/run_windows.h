// What tests on Windows need beyond run.h.
#pragma once

#include <string>
#include <vector>

// A command line that the C runtime splits back into exactly the given
// program and arguments.
std::string command_line(const std::string& program, const std::vector<std::string>& args);

// The text in the ANSI code page, as the programs get their arguments and
// file names; empty when the code page can't hold it.
std::string ansi(const std::wstring& text);

// The same, as UTF-16, for checking names on disk.
std::wstring wide(const std::string& ansi_text);

// Whether a file or folder of that name exists, the name given as UTF-16.
bool file_exists(const std::wstring& path);

// Sets a file's read-only or hidden attribute; whether one is hidden.
bool make_read_only(const std::string& path);
bool set_hidden(const std::string& path);
bool is_hidden(const std::string& path);

// Keeps a file open as a program does that lets others read it but neither
// write nor replace it, until destroyed.
class held_file {
 public:
  explicit held_file(const std::string& path);
  ~held_file();
  held_file(const held_file&) = delete;
  held_file& operator=(const held_file&) = delete;
  bool is_open() const;

 private:
  void* handle_;
};
