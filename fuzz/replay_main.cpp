// Without libFuzzer, a harness replays the files and folders named on its
// command line, so every input that once crashed it stays fixed.
#include <dirent.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

int replayed = 0;

// Each folder entry is replayed except names starting with a dot, which skips "." and "..". A path
// stat can't read, or a folder that won't open, makes the result false.
bool replay(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) {
    std::fprintf(stderr, "can't open %s\n", path.c_str());
    return false;
  }
  if (S_ISDIR(st.st_mode)) {
    DIR* dir = opendir(path.c_str());
    if (!dir) return false;
    std::vector<std::string> names;
    while (dirent* e = readdir(dir))
      if (e->d_name[0] != '.') names.push_back(e->d_name);
    closedir(dir);
    bool ok = true;
    // The call comes before "&& ok", so every entry is still replayed after one fails.
    for (const std::string& name : names) ok = replay(path + "/" + name) && ok;
    return ok;
  }
  std::ifstream in(path, std::ios::binary);
  const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
  LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
  ++replayed;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  bool ok = true;
  for (int i = 1; i < argc; ++i) ok = replay(argv[i]) && ok;
  std::printf("%d inputs replayed\n", replayed);
  // Zero inputs replayed counts as failure, so no arguments or an empty folder can't pass
  // unnoticed.
  return ok && replayed > 0 ? 0 : 1;
}
