#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <cstdio>

#include "file_system.h"

namespace {

// The C runtime's stream over a Win32 handle; the stream owns the handle.
stdio_file stream_of(HANDLE h, int flags, const char* mode) {
  const int fd = _open_osfhandle(intptr_t(h), flags | _O_BINARY);
  if (fd < 0) {
    CloseHandle(h);
    return nullptr;
  }
  stdio_file f(_fdopen(fd, mode));
  if (!f) _close(fd);
  return f;
}

// Attributes that a new file would not have but the old one had a reason to:
// read-only keeps a file from being replaced at all.
constexpr DWORD kept_attributes =
    FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

int64_t inputs_opened = 0;

}  // namespace

int64_t input_files_opened() { return inputs_opened; }

stdio_file open_input_file(const std::string& path, int64_t& size,
                           input_fault& fault) {
  size = 0;
  // Backup semantics let a folder open too, so that it is told apart from a
  // missing file. A paint program may hold the file open.
  const HANDLE h = CreateFileA(path.c_str(), GENERIC_READ,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    fault = input_fault::cannot_open;
    return nullptr;
  }
  // Devices (NUL, CON, COM1) and pipes never end or wait for a writer.
  BY_HANDLE_FILE_INFORMATION info;
  LARGE_INTEGER file_size;
  if (GetFileType(h) != FILE_TYPE_DISK || !GetFileInformationByHandle(h, &info) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || !GetFileSizeEx(h, &file_size)) {
    CloseHandle(h);
    fault = input_fault::not_regular;
    return nullptr;
  }
  stdio_file f = stream_of(h, _O_RDONLY, "rb");
  if (!f) {
    fault = input_fault::cannot_open;
    return nullptr;
  }
  size = file_size.QuadPart;
  fault = input_fault::none;
  ++inputs_opened;
  return f;
}

bool path_exists(const std::string& path) {
  return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

stdio_file create_temp_file(const std::string& final_path, std::string& temp_path) {
  // A name no one else has: CREATE_NEW refuses one that exists.
  static unsigned count = 0;
  const unsigned long long seed =
      (unsigned long long)GetCurrentProcessId() << 32 ^ GetTickCount64();
  for (int attempt = 0; attempt < 100; ++attempt) {
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, ".tmp-%06llx",
                  (seed + 0x9e3779b97f4a7c15ULL * ++count) % 0x1000000ULL);
    const std::string name = final_path + suffix;
    const HANDLE h = CreateFileA(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                 CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
      if (GetLastError() == ERROR_FILE_EXISTS) continue;
      return nullptr;
    }
    stdio_file f = stream_of(h, _O_WRONLY, "wb");
    if (!f) {
      DeleteFileA(name.c_str());
      return nullptr;
    }
    temp_path = name;
    return f;
  }
  return nullptr;
}

// rename() refuses an existing target here. A read-only file is refused as
// Windows refuses it, also where the system underneath would not.
bool replace_file(const std::string& from, const std::string& to) {
  const DWORD attributes = GetFileAttributesA(to.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
    return false;
  return MoveFileExA(from.c_str(), to.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

void remove_file(const std::string& path) { DeleteFileA(path.c_str()); }

// long is 32 bits here.
bool seek_file(std::FILE* f, int64_t pos) { return _fseeki64(f, pos, SEEK_SET) == 0; }

bool seek_file_end(std::FILE* f) { return _fseeki64(f, 0, SEEK_END) == 0; }

file_mode mode_of(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return {};
  return {true, uint32_t(attributes & kept_attributes)};
}

void set_mode(const std::string& path, const file_mode& mode) {
  if (!mode.known || mode.bits == 0) return;
  const DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES)
    SetFileAttributesA(path.c_str(), attributes | DWORD(mode.bits));
}

// Windows has no file-size limit to report.
void report_oversized_writes() {}

void prefault(void*, size_t) {}
