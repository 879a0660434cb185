/*
 * Gives Windows tests what run.cpp gives POSIX ones, plus the helpers of run_windows.h.
 * run_program opens inheritable handles for the child's standard files, builds a command line the
 * C runtime splits back into the arguments, starts the program in dir with retries, waits up to
 * the timeout, then reads the status, peak memory and captured text. temp_dir names folders from
 * the process id and a counter; the string helpers convert between the ANSI code page and UTF-16.
 */
#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>

#include "run_windows.h"
#include "run.h"

namespace {

// INVALID_HANDLE_VALUE and null both mean there is no handle to close; a failed CreateFileA
// returns the first.
struct handle_closer {
  HANDLE h;
  ~handle_closer() {
    if (h != INVALID_HANDLE_VALUE && h != nullptr) CloseHandle(h);
  }
};

HANDLE inheritable_file(const std::string& path, bool write) {
  // The handles are inheritable, so the child, started with bInheritHandles TRUE, gets them as its
  // standard files. All sharing modes let the later read_file in. Output files are created or
  // truncated; the input file must already exist.
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  return CreateFileA(path.c_str(), write ? GENERIC_WRITE : GENERIC_READ,
                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inherit,
                     write ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// What a program writes in text mode, with its line ends as "\n".
std::string as_text(std::string bytes) {
  std::string::size_type at = 0;
  while ((at = bytes.find("\r\n", at)) != std::string::npos) bytes.erase(at, 1);
  return bytes;
}

}  // namespace

std::string command_line(const std::string& program, const std::vector<std::string>& args) {
  std::string line = "\"" + program + "\"";
  for (const std::string& arg : args) {
    line += ' ';
    // An argument with no blank, tab, newline or quote goes in bare; an empty one still gets a
    // pair of quotes below.
    if (!arg.empty() && arg.find_first_of(" \t\n\v\"") == std::string::npos) {
      line += arg;
      continue;
    }
    // Backslashes are literal except before a quote, where they pair up.
    line += '"';
    for (std::string::size_type i = 0;; ++i) {
      std::string::size_type backslashes = 0;
      while (i < arg.size() && arg[i] == '\\') ++i, ++backslashes;
      if (i == arg.size()) {
        line.append(backslashes * 2, '\\');
        break;
      }
      if (arg[i] == '"') line.append(backslashes * 2 + 1, '\\');
      else line.append(backslashes, '\\');
      line += arg[i];
    }
    line += '"';
  }
  return line;
}

std::string ansi(const std::wstring& text) {
  if (text.empty()) return {};
  BOOL defaulted = FALSE;
  const int n = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.data(), int(text.size()),
                                    nullptr, 0, nullptr, &defaulted);
  std::string bytes(size_t(n), '\0');
  WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.data(), int(text.size()), &bytes[0], n,
                      nullptr, &defaulted);
  // defaulted is set when a character has no form in the code page; WC_NO_BEST_FIT_CHARS stops a
  // look-alike from standing in, so the caller gets an empty string instead.
  return defaulted ? std::string() : bytes;
}

std::wstring wide(const std::string& ansi_text) {
  if (ansi_text.empty()) return {};
  const int n =
      MultiByteToWideChar(CP_ACP, 0, ansi_text.data(), int(ansi_text.size()), nullptr, 0);
  std::wstring text(size_t(n), L'\0');
  MultiByteToWideChar(CP_ACP, 0, ansi_text.data(), int(ansi_text.size()), &text[0], n);
  return text;
}

bool file_exists(const std::wstring& path) {
  return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool make_read_only(const std::string& path) {
  // SetFileAttributesA replaces all attributes with the one given.
  return SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY);
}

bool set_hidden(const std::string& path) {
  return SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_HIDDEN);
}

bool is_hidden(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_HIDDEN);
}

// Sharing only reading makes other processes' opens for writing or deleting fail while the handle
// is held.
held_file::held_file(const std::string& path)
    : handle_(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                          FILE_ATTRIBUTE_NORMAL, nullptr)) {}

held_file::~held_file() {
  if (is_open()) CloseHandle(handle_);
}

bool held_file::is_open() const { return handle_ != INVALID_HANDLE_VALUE; }

run_result run_program(const std::string& program,
                       const std::vector<std::string>& args,
                       const std::string& dir, const run_options& options) {
  // These options have no effect here, so asking for them throws rather than running without them.
  if (options.file_size_limit >= 0 || options.umask >= 0)
    throw std::runtime_error("Windows has neither file-size limits nor a umask");
  temp_dir capture;
  const std::string out_path = capture / "out", err_path = capture / "err";
  const std::string in_path = options.stdin_path == "/dev/null" ? "NUL" : options.stdin_path;
  handle_closer in{inheritable_file(in_path, false)};
  handle_closer out{inheritable_file(out_path, true)};
  handle_closer err{inheritable_file(err_path, true)};
  if (in.h == INVALID_HANDLE_VALUE || out.h == INVALID_HANDLE_VALUE ||
      err.h == INVALID_HANDLE_VALUE)
    throw std::runtime_error("can't open the child's standard files");

  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in.h;
  startup.hStdOutput = out.h;
  startup.hStdError = err.h;
  PROCESS_INFORMATION process = {};
  std::string line = command_line(program, args);
  const auto started = std::chrono::steady_clock::now();
  // Under wine a start now and then fails once on a busy machine; a program
  // that cannot start at all still fails after the last try, with the reason.
  DWORD start_error = 0;
  // The four tries wait 0, 250, 500 and 750 ms before starting; start_error is cleared on success
  // and otherwise keeps the last error code.
  for (int attempt = 0; attempt < 4; ++attempt) {
    if (attempt) Sleep(250 * attempt);
    if (CreateProcessA(program.c_str(), &line[0], nullptr, nullptr, TRUE, 0, nullptr,
                       dir.c_str(), &startup, &process)) {
      start_error = 0;
      break;
    }
    start_error = GetLastError();
  }
  if (start_error)
    throw std::runtime_error("can't start " + program + " (error " +
                             std::to_string(start_error) + ")");
  handle_closer process_handle{process.hProcess}, thread_handle{process.hThread};
  // A hang fails its test with the status a POSIX run gives it (SIGALRM).
  const DWORD timeout_ms = DWORD(options.timeout_seconds) * 1000;
  // 120 s becomes 120000 ms. After TerminateProcess, the second wait makes sure the process has
  // ended before its exit code, 142, is read.
  if (WaitForSingleObject(process.hProcess, timeout_ms) != WAIT_OBJECT_0) {
    TerminateProcess(process.hProcess, 128 + 14);
    WaitForSingleObject(process.hProcess, INFINITE);
  }

  run_result r;
  r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  DWORD code = 0;
  GetExitCodeProcess(process.hProcess, &code);
  r.status = int(code);
  PROCESS_MEMORY_COUNTERS memory = {};
  // PeakWorkingSetSize is in bytes; max_rss_kb stays 0 when the query fails.
  if (GetProcessMemoryInfo(process.hProcess, &memory, sizeof memory))
    r.max_rss_kb = long(memory.PeakWorkingSetSize / 1024);
  // The parent's write handles are closed before the files are read, and marked invalid so that
  // handle_closer doesn't close them again.
  CloseHandle(out.h);
  CloseHandle(err.h);
  out.h = err.h = INVALID_HANDLE_VALUE;
  r.raw_out = read_file(out_path);
  r.out = as_text(r.raw_out);
  r.err = as_text(read_file(err_path));
  return r;
}

temp_dir::temp_dir() {
  char base[MAX_PATH + 1];
  const DWORD n = GetTempPathA(sizeof base, base);
  // GetTempPathA returns the length without the terminator and ends the path with a backslash; a
  // result above MAX_PATH means the buffer was too small.
  if (n == 0 || n > MAX_PATH) throw std::runtime_error("no temporary directory");
  // The process id and a count keep names apart between and within tests.
  static unsigned count = 0;
  for (int attempt = 0; attempt < 1000; ++attempt) {
    const std::string path = std::string(base) + "tilekit-test-" +
                             std::to_string(GetCurrentProcessId()) + "-" +
                             std::to_string(++count);
    if (CreateDirectoryA(path.c_str(), nullptr)) {
      path_ = path;
      return;
    }
    // Only a name that is already taken moves on to the next count, for up to 1000 tries; any
    // other error gives up.
    if (GetLastError() != ERROR_ALREADY_EXISTS) break;
  }
  throw std::runtime_error("can't make a temporary directory");
}

static void remove_tree(const std::string& path) {
  WIN32_FIND_DATAA entry;
  const HANDLE find = FindFirstFileA((path + "\\*").c_str(), &entry);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      const std::string name = entry.cFileName;
      if (name == "." || name == "..") continue;
      const std::string child = path + "\\" + name;
      // Tests leave read-only files behind on purpose.
      SetFileAttributesA(child.c_str(), FILE_ATTRIBUTE_NORMAL);
      // Folders are emptied by recursion before RemoveDirectoryA below, which fails on a folder
      // that still has entries.
      if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        remove_tree(child);
      else
        DeleteFileA(child.c_str());
    } while (FindNextFileA(find, &entry));
    FindClose(find);
  }
  RemoveDirectoryA(path.c_str());
}

temp_dir::~temp_dir() { remove_tree(path_); }

bool file_exists(const std::string& path) {
  return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool make_dir(const std::string& path) { return CreateDirectoryA(path.c_str(), nullptr); }

std::vector<std::string> list_dir(const std::string& path) {
  std::vector<std::string> names;
  WIN32_FIND_DATAA entry;
  const HANDLE find = FindFirstFileA((path + "\\*").c_str(), &entry);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      const std::string name = entry.cFileName;
      if (name != "." && name != "..") names.push_back(name);
    } while (FindNextFileA(find, &entry));
    FindClose(find);
  }
  // Sorted by byte value, so tests can compare against a fixed list.
  std::sort(names.begin(), names.end());
  return names;
}
