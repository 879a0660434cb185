#include <windows.h>

#include <cstdio>
#include <deque>
#include <string>

#include "key_events_windows.h"
#include "read_key.h"

namespace {

HANDLE console_in = INVALID_HANDLE_VALUE;
const char* failure_reason = "";

// Codes decoded but not yet returned: the second code of an extended key,
// and the repeats of a key held down.
std::deque<int> pending_codes;

// Read by the control handler, which runs on a thread of its own.
DWORD saved_mode = 0;
volatile LONG raw_active = 0;

// Ctrl+Break and closing the window end the process even while keys are
// read raw; the console must not stay raw for the shell.
BOOL WINAPI on_control_event(DWORD) {
  if (InterlockedCompareExchange(&raw_active, 0, 0))
    SetConsoleMode(console_in, saved_mode);
  return FALSE;  // the default handler ends the process
}

bool fail(const char* reason) {
  failure_reason = reason;
  return false;
}

bool open_console() {
  if (console_in != INVALID_HANDLE_VALUE) return true;
  if (*failure_reason) return false;
  // The console itself, whatever standard input has been redirected to.
  console_in = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                           nullptr);
  if (console_in == INVALID_HANDLE_VALUE) return fail("can't open the console");
  SetConsoleCtrlHandler(on_control_event, TRUE);
  return true;
}

bool enter_raw_mode() {
  DWORD mode;
  if (!GetConsoleMode(console_in, &mode)) return fail("can't read the console");
  saved_mode = mode;
  // Ctrl+C as a key, no line editing or echo, no mouse or window events,
  // and keys as key events rather than terminal sequences.
  const DWORD raw = mode & ~DWORD(ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT |
                                  ENABLE_ECHO_INPUT | ENABLE_WINDOW_INPUT |
                                  ENABLE_MOUSE_INPUT | ENABLE_VIRTUAL_TERMINAL_INPUT);
  InterlockedExchange(&raw_active, 1);
  if (!SetConsoleMode(console_in, raw)) {
    InterlockedExchange(&raw_active, 0);
    return fail("can't read the console");
  }
  return true;
}

void leave_raw_mode() {
  SetConsoleMode(console_in, saved_mode);
  InterlockedExchange(&raw_active, 0);
}

// Reads events until one yields codes; false on failure.
bool read_codes() {
  const UINT code_page = GetACP();
  for (;;) {
    INPUT_RECORD record;
    DWORD got = 0;
    if (!ReadConsoleInputW(console_in, &record, 1, &got)) return fail("can't read the console");
    if (got != 1 || record.EventType != KEY_EVENT) continue;
    const KEY_EVENT_RECORD& key = record.Event.KeyEvent;
    const event_codes e = codes_of_key_event(key, code_page);
    if (e.count == 0) continue;
    const int repeats = key.wRepeatCount > 0 ? key.wRepeatCount : 1;
    for (int r = 0; r < repeats; ++r)
      pending_codes.insert(pending_codes.end(), e.codes, e.codes + e.count);
    return true;
  }
}

}  // namespace

int read_key() {
  if (pending_codes.empty()) {
    if (!open_console() || !enter_raw_mode()) return key_failure;
    // The console gets its mode back however the wait ends.
    struct raw_mode_guard {
      ~raw_mode_guard() { leave_raw_mode(); }
    } guard;
    if (!read_codes()) return key_failure;
  }
  const int code = pending_codes.front();
  pending_codes.pop_front();
  return code;
}

const char* key_failure_reason() { return failure_reason; }

// The arguments come in the ANSI code page, which is UTF-8 only for a
// program that asks for it.
bool terminal_is_utf8() { return GetACP() == CP_UTF8; }

void print_now(const std::string& text) {
  std::fflush(stdout);
  const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD mode;
  if (out != INVALID_HANDLE_VALUE && GetConsoleMode(out, &mode)) {
    // The console would take the bytes in its own code page, not the
    // arguments'.
    const int n = MultiByteToWideChar(CP_ACP, 0, text.data(), int(text.size()), nullptr, 0);
    std::wstring wide(size_t(n), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text.data(), int(text.size()), &wide[0], n);
    DWORD written;
    if (n == 0 || WriteConsoleW(out, wide.data(), DWORD(n), &written, nullptr)) return;
  }
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}
