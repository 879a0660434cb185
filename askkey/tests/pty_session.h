// Runs askkey the way a user at a terminal would: in a session of its own
// whose controlling terminal is a pseudo-terminal that the test types into.
// Standard output and error go to pipes so that they can be checked byte
// for byte.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <string>
#include <vector>

struct session_options {
  std::vector<std::string> args;
  std::string locale = "C";
  bool controlling_terminal = true;
  bool stdin_from_terminal = true;  // else /dev/null
  bool ignore_hangup = false;
  // Written to the terminal, and taken in by it, before the program starts.
  std::string typed_before_start;
};

class pty_session {
 public:
  explicit pty_session(const session_options& options);
  ~pty_session();
  pty_session(const pty_session&) = delete;
  pty_session& operator=(const pty_session&) = delete;

  // The terminal's settings as they were before the program started.
  const termios& settings_before() const { return before_; }
  termios settings() const;

  // Each wait gives up after a generous time and then reports false.
  // Raw mode means the program is inside read_key, waiting for a key.
  bool wait_for_raw_mode();
  bool wait_for_stop();

  void type(const std::string& bytes);
  void hang_up();
  void send_signal(int signal_number);

  // The exit status, 128 + the signal that ended it, or -1 on a time-out
  // (after which the program is killed).
  int wait_for_end();

  // Collected so far.
  const std::string& output();
  const std::string& errors();
  const std::string& terminal_output();  // what the terminal itself echoed

 private:
  void collect();
  bool wait_until(bool (pty_session::*done)());
  bool is_raw();
  bool is_stopped();
  bool has_echoed_typeahead();

  int master_ = -1;
  int out_ = -1;
  int err_ = -1;
  pid_t pid_ = -1;
  int wait_status_ = 0;
  bool ended_ = false;
  termios before_{};
  std::string typeahead_;
  std::string output_, errors_, terminal_output_;
};

bool same_settings(const termios& a, const termios& b);
