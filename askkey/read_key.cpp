#include "read_key.h"

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "key_codes.h"

namespace {

// Terminals send a whole sequence at once; a gap this long after ESC means
// the Escape key itself.
constexpr int sequence_gap_ms = 100;

const char* const console_path = "/dev/tty";

int console_fd = -1;
bool console_utf8 = false;
const char* failure_reason = "";

// Bytes read past the key being returned, and the second code of a key
// whose prefix was returned last time.
std::string pending_bytes;
int held_code = -1;

// Read by the signal handlers.
termios saved_settings;
termios raw_settings;
volatile sig_atomic_t raw_active = 0;

const int ending_signals[] = {SIGTERM, SIGHUP, SIGQUIT, SIGINT};

extern "C" void on_ending_signal(int signal_number) {
  if (raw_active) tcsetattr(console_fd, TCSANOW, &saved_settings);
  // SA_RESETHAND has put the default action back.
  raise(signal_number);
}

// Stopped from outside: give the shell its terminal back, and take raw mode
// again when continued.
extern "C" void on_stop_signal(int) {
  const int saved_errno = errno;
  if (raw_active) tcsetattr(console_fd, TCSANOW, &saved_settings);
  raise(SIGSTOP);
  if (raw_active) tcsetattr(console_fd, TCSANOW, &raw_settings);
  errno = saved_errno;
}

void install_handler(int signal_number, void (*handler)(int), int flags) {
  struct sigaction old_action;
  if (sigaction(signal_number, nullptr, &old_action) != 0) return;
  if (old_action.sa_handler == SIG_IGN) return;  // nohup and friends
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = flags;
  sigaction(signal_number, &action, nullptr);
}

bool fail(const char* reason) {
  failure_reason = reason;
  return false;
}

bool open_console() {
  if (console_fd >= 0) return true;
  if (*failure_reason) return false;
  console_fd = open(console_path, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (console_fd < 0) return fail("can't open /dev/tty");
  console_utf8 = terminal_is_utf8();
  for (const int s : ending_signals) install_handler(s, on_ending_signal, SA_RESETHAND);
  install_handler(SIGTSTP, on_stop_signal, 0);
  return true;
}

bool enter_raw_mode() {
  termios settings;
  if (tcgetattr(console_fd, &settings) != 0) return fail("can't read /dev/tty");
  saved_settings = settings;
  settings.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  settings.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  settings.c_cc[VMIN] = 1;
  settings.c_cc[VTIME] = 0;
  raw_settings = settings;
  raw_active = 1;
  // TCSANOW rather than TCSAFLUSH: keys typed ahead must be kept.
  if (tcsetattr(console_fd, TCSANOW, &raw_settings) != 0) {
    raw_active = 0;
    return fail("can't read /dev/tty");
  }
  return true;
}

void leave_raw_mode() {
  tcsetattr(console_fd, TCSANOW, &saved_settings);
  raw_active = 0;
}

// 1 when bytes can be read, 0 when timeout_ms ran out, -1 on failure.
int wait_for_bytes(int timeout_ms) {
  using clock = std::chrono::steady_clock;
  const clock::time_point deadline = clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    int wait_ms = -1;
    if (timeout_ms >= 0) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - clock::now());
      wait_ms = left.count() > 0 ? int(left.count()) : 0;
    }
    pollfd p = {console_fd, POLLIN, 0};
    const int n = poll(&p, 1, wait_ms);
    if (n > 0) return 1;  // hang-ups and errors show up in the read
    if (n == 0) return 0;
    if (errno != EINTR) return -1;
  }
}

bool read_more_bytes() {
  char buffer[256];
  for (;;) {
    const ssize_t n = read(console_fd, buffer, sizeof buffer);
    if (n > 0) {
      pending_bytes.append(buffer, std::size_t(n));
      return true;
    }
    // 0 is end of input: with VMIN at 1 only a hang-up gives it.
    if (n == 0 || (errno != EINTR && errno != EAGAIN)) return false;
    if (errno == EAGAIN && wait_for_bytes(-1) < 0) return false;
  }
}

// The next key that yields a code, from what was read before or from the
// terminal; false on failure.
bool next_key(decoded_key& key) {
  bool input_ended = false;
  for (;;) {
    if (!pending_bytes.empty()) {
      key = decode_key(pending_bytes, console_utf8, input_ended);
      if (key.length > 0) {
        pending_bytes.erase(0, key.length);
        input_ended = false;
        if (key.count > 0) return true;
        continue;
      }
    }
    // Wait without end for a new key, but only briefly for the rest of one.
    const int ready = wait_for_bytes(pending_bytes.empty() ? -1 : sequence_gap_ms);
    if (ready < 0) return fail("can't read /dev/tty");
    if (ready == 0) {
      input_ended = true;
      continue;
    }
    if (!read_more_bytes()) return fail("can't read /dev/tty");
  }
}

}  // namespace

int read_key() {
  if (held_code >= 0) {
    const int code = held_code;
    held_code = -1;
    return code;
  }
  if (!open_console() || !enter_raw_mode()) return key_failure;
  // The terminal gets its settings back however the wait ends.
  struct raw_mode_guard {
    ~raw_mode_guard() { leave_raw_mode(); }
  } guard;
  decoded_key key;
  if (!next_key(key)) return key_failure;
  if (key.count == 2) held_code = key.codes[1];
  return key.codes[0];
}

const char* key_failure_reason() { return failure_reason; }

bool terminal_is_utf8() { return std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0; }

void print_now(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}
