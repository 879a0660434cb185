/*
 * Runs askkey as a child process on the console this test runs in. The constructor first resets
 * the console's input to cooked mode, records that mode and writes any keys meant to be waiting.
 * It then starts askkey with standard input from CONIN$ or NUL and with standard output and error
 * going to a file or to CONOUT$. Tests poll mode() until processed input is cleared, which means
 * the program is reading, then write key events with type() and wait for the exit status. The
 * destructor ends a process still running, removes the file and its directory, and sets cooked
 * mode again. All sessions share the one input handle that console_input() caches.
 */
#include "console_session_windows.h"

#include <chrono>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "run_windows.h"

namespace {

// Both waits share this 20-second limit; wait_for_end passes it to the wait as 20000 milliseconds.
constexpr auto patience = std::chrono::seconds(20);

// A console as cmd.exe leaves it: Ctrl+C processed, lines edited and echoed.
constexpr DWORD cooked_mode = ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT |
                              ENABLE_INSERT_MODE | ENABLE_EXTENDED_FLAGS;

// With Ctrl+C processed, writing its key event would signal it instead.
// While the program waits the console is raw already, and must not be
// touched: the program may be putting it back at the same time.
void write_keys(HANDLE input, const std::vector<INPUT_RECORD>& keys) {
  DWORD mode = 0;
  // The mode is read on every call, so the keys are written under whatever mode the console has
  // now, cooked or raw.
  GetConsoleMode(input, &mode);
  const bool cooked = mode & ENABLE_PROCESSED_INPUT;
  // Only processed input is cleared, and only for the time of the write, so that Ctrl+C arrives as
  // a key event like the others.
  if (cooked) SetConsoleMode(input, mode & ~DWORD(ENABLE_PROCESSED_INPUT));
  DWORD written = 0;
  // An empty list skips the call; written stays 0, which equals the size, so nothing is thrown.
  if (!keys.empty())
    WriteConsoleInputW(input, keys.data(), DWORD(keys.size()), &written);
  // The mode read above is put back, which leaves a console in cooked mode exactly as it was
  // found.
  if (cooked) SetConsoleMode(input, mode);
  // A short write throws even after the mode has been restored, so a test never goes on with only
  // part of its keys typed.
  if (written != keys.size()) throw std::runtime_error("can't write to the console's input");
}

void clear_screen(HANDLE out) {
  CONSOLE_SCREEN_BUFFER_INFO info;
  // If out is not a screen buffer this does nothing, and screen() may then find older text.
  if (!GetConsoleScreenBufferInfo(out, &info)) return;
  // The whole buffer is blanked, not just the visible window: for example, 120 columns by 9001
  // rows is 1,080,120 cells.
  const DWORD cells = DWORD(info.dwSize.X) * DWORD(info.dwSize.Y);
  DWORD written;
  FillConsoleOutputCharacterW(out, L' ', cells, {0, 0}, &written);
  SetConsoleCursorPosition(out, {0, 0});
}

}  // namespace

HANDLE console_input() {
  // The first handle that opens is kept for the life of the process and is never closed; a failure
  // is not kept, so every later call tries again.
  static HANDLE input = nullptr;
  if (input) return input;
  HANDLE h = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE,
                         FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  // AllocConsole is tried only when no console could be opened, and CONIN$ is then opened once
  // more.
  if (h == INVALID_HANDLE_VALUE && AllocConsole())
    h = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
  if (h != INVALID_HANDLE_VALUE) input = h;
  return input;
}

console_session::console_session(const session_options& options) : input_(console_input()) {
  // Tests check console_input() before they build a session, so this throw is reached only by a
  // test that doesn't.
  if (!input_) throw std::runtime_error("no console");
  // Drops events left over from earlier tests, so that the keys read are only those this session
  // writes.
  FlushConsoleInputBuffer(input_);
  SetConsoleMode(input_, cooked_mode);
  // The mode is read back rather than assumed to be cooked_mode, so mode_before_ holds what the
  // console actually kept.
  GetConsoleMode(input_, &mode_before_);
  // These keys are written before the process exists, so the program finds them already waiting
  // when it starts reading.
  write_keys(input_, options.typed_before_start);

  char base[MAX_PATH + 1];
  GetTempPathA(sizeof base, base);
  // The directory is named after this process's id, and a failure because it already exists is
  // ignored; askkey runs in it, and its output file sits there.
  dir_ = std::string(base) + "askkey-test-" + std::to_string(GetCurrentProcessId());
  CreateDirectoryA(dir_.c_str(), nullptr);
  out_path_ = dir_ + "\\out";

  // Handles are made inheritable because CreateProcessA is called with inheritance on; without
  // this the child would not get its standard handles.
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  const HANDLE out =
      options.stdout_to_console
          ? CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                        FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr)
          : CreateFileA(out_path_.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                        CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  // The screen is blanked before the start, so that screen() sees only what the program writes.
  if (options.stdout_to_console) clear_screen(out);
  const HANDLE in = options.stdin_from_console
                        ? CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                      OPEN_EXISTING, 0, nullptr)
                        : CreateFileA("NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      &inherit, OPEN_EXISTING, 0, nullptr);
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in;
  startup.hStdOutput = out;
  // Standard error shares the handle of standard output, so output() holds both streams in the
  // order they were written.
  startup.hStdError = out;
  DWORD flags = 0;
  // DETACHED_PROCESS starts the program with no console at all, which is the case that gives
  // status 2.
  if (!options.console) flags |= DETACHED_PROCESS;
  if (options.own_process_group) flags |= CREATE_NEW_PROCESS_GROUP;
  // CreateProcessA may write into the command line, so it gets a modifiable copy through &line[0].
  std::string line = command_line(ASKKEY_PATH, options.args);
  const BOOL started = CreateProcessA(ASKKEY_PATH, &line[0], nullptr, nullptr, TRUE, flags,
                                      nullptr, dir_.c_str(), &startup, &process_);
  // Once the child has started it holds its own copies, and the parent's are closed whether or not
  // the start succeeded.
  CloseHandle(out);
  CloseHandle(in);
  if (!started) throw std::runtime_error("can't start askkey");
}

console_session::~console_session() {
  if (process_.hProcess) {
    // A zero timeout only checks whether the process is still running; only a running process is
    // ended and then waited for.
    if (WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT) {
      TerminateProcess(process_.hProcess, 1);
      WaitForSingleObject(process_.hProcess, INFINITE);
    }
    CloseHandle(process_.hProcess);
    CloseHandle(process_.hThread);
  }
  DeleteFileA(out_path_.c_str());
  RemoveDirectoryA(dir_.c_str());
  // The console is left cooked for the next test, even if the program was ended in raw mode.
  SetConsoleMode(input_, cooked_mode);
}

DWORD console_session::mode() const {
  DWORD mode = 0;
  GetConsoleMode(input_, &mode);
  return mode;
}

// Raw is recognised only as a change from the cooked mode set by the constructor, which has
// processed input on.
bool console_session::wait_for_raw_mode() {
  const auto deadline = std::chrono::steady_clock::now() + patience;
  while (std::chrono::steady_clock::now() < deadline) {
    if (!(mode() & ENABLE_PROCESSED_INPUT)) return true;
    // Polls every 10 ms; if the process ends before it clears processed input, the wait stops at
    // once with false.
    if (WaitForSingleObject(process_.hProcess, 10) == WAIT_OBJECT_0) return false;
  }
  return false;
}

// Goes through write_keys, so a Ctrl+C typed while the console is still cooked arrives as a key
// event, not a signal.
void console_session::type(const std::vector<INPUT_RECORD>& keys) { write_keys(input_, keys); }

// With CREATE_NEW_PROCESS_GROUP the child's process id is also its group id, which is what the
// event is sent to; the result is false when the call fails.
bool console_session::send_ctrl_break() {
  return GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, process_.dwProcessId);
}

int console_session::wait_for_end() {
  const DWORD waited = WaitForSingleObject(
      process_.hProcess,
      DWORD(std::chrono::duration_cast<std::chrono::milliseconds>(patience).count()));
  // On a time-out the process is ended with code 1 but -1 is returned, so a hung program can't
  // pass for one that exited with 1.
  if (waited != WAIT_OBJECT_0) {
    TerminateProcess(process_.hProcess, 1);
    WaitForSingleObject(process_.hProcess, INFINITE);
    return -1;
  }
  DWORD code = 0;
  GetExitCodeProcess(process_.hProcess, &code);
  return int(code);
}

// The file is read in binary at the moment of the call, so line ends stay as CR LF and any text
// not yet written is missing; the result is empty when no file exists, as when output went to the
// console.
std::string console_session::output() const {
  std::ifstream in(out_path_, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::wstring console_session::screen() const {
  const HANDLE out = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                                 nullptr);
  CONSOLE_SCREEN_BUFFER_INFO info;
  std::wstring text;
  if (out != INVALID_HANDLE_VALUE && GetConsoleScreenBufferInfo(out, &info)) {
    std::wstring row(size_t(info.dwSize.X), L' ');
    // Reads from row 0 down to the cursor's row, which takes in everything written since
    // clear_screen.
    for (SHORT y = 0; y <= info.dwCursorPosition.Y; ++y) {
      DWORD got = 0;
      ReadConsoleOutputCharacterW(out, &row[0], DWORD(row.size()), {0, y}, &got);
      // Trailing blanks are cut; a blank row gives npos, and npos + 1 wraps to 0, so the row
      // becomes an empty line followed by a newline.
      text += row.substr(0, row.find_last_not_of(L' ') + 1) + L"\n";
    }
  }
  if (out != INVALID_HANDLE_VALUE) CloseHandle(out);
  return text;
}

INPUT_RECORD key_down(WORD virtual_key, WORD scan_code, wchar_t c, DWORD state) {
  INPUT_RECORD r = {};
  r.EventType = KEY_EVENT;
  KEY_EVENT_RECORD& k = r.Event.KeyEvent;
  k.bKeyDown = TRUE;
  // One press each time; a repeat count of 0 would mean the key had been held without producing
  // anything.
  k.wRepeatCount = 1;
  k.wVirtualKeyCode = virtual_key;
  k.wVirtualScanCode = scan_code;
  k.uChar.UnicodeChar = c;
  k.dwControlKeyState = state;
  return r;
}

// A release carries the same fields as a press. A character in it still reaches the program, as
// when Alt is released after keypad digits.
INPUT_RECORD key_up(WORD virtual_key, WORD scan_code, wchar_t c, DWORD state) {
  INPUT_RECORD r = key_down(virtual_key, scan_code, c, state);
  r.Event.KeyEvent.bKeyDown = FALSE;
  return r;
}

// Virtual-key and scan codes are 0, so only the character identifies the key.
INPUT_RECORD character(wchar_t c) { return key_down(0, 0, c); }
