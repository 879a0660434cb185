// Runs askkey on the console this test runs in, the way a user at a Windows
// console would: keys are written into the console's input as key events,
// and standard output goes to a file so that it can be checked byte for
// byte.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

struct session_options {
  std::vector<std::string> args;
  bool stdin_from_console = true;  // else NUL
  bool stdout_to_console = false;  // else a file that output() reads
  bool console = true;             // else the program runs with none at all
  bool own_process_group = false;  // so that Ctrl+Break can reach it alone
  // Written into the console's input before the program starts.
  std::vector<INPUT_RECORD> typed_before_start;
};

// The console's input, or null when this process has none and can't get
// one (Wine gives consoles only to programs run from a terminal).
HANDLE console_input();

class console_session {
 public:
  explicit console_session(const session_options& options);
  ~console_session();
  console_session(const console_session&) = delete;
  console_session& operator=(const console_session&) = delete;

  // The input mode as it was before the program started, and as it is.
  DWORD mode_before() const { return mode_before_; }
  DWORD mode() const;

  // Gives up after a generous time and then reports false. Raw means that
  // the program is inside read_key: Ctrl+C is no longer processed.
  bool wait_for_raw_mode();

  void type(const std::vector<INPUT_RECORD>& keys);
  // False when the console can't send it.
  bool send_ctrl_break();

  // The exit status, or -1 on a time-out (after which the program is ended).
  int wait_for_end();

  // Standard output and error as written, once the program has ended.
  std::string output() const;
  // What the console shows, line after line, when output went there.
  std::wstring screen() const;

 private:
  HANDLE input_ = nullptr;
  DWORD mode_before_ = 0;
  PROCESS_INFORMATION process_ = {};
  std::string dir_, out_path_;
};

// Key events as a keyboard gives them.
INPUT_RECORD key_down(WORD virtual_key, WORD scan_code, wchar_t c, DWORD state = 0);
INPUT_RECORD key_up(WORD virtual_key, WORD scan_code, wchar_t c, DWORD state = 0);
INPUT_RECORD character(wchar_t c);  // a key down that types c, and nothing more
