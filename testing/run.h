// Helpers for tests that run the programs as a user would: in a directory of
// their own, with their output captured.
#pragma once

#include <string>
#include <vector>

struct run_options {
  std::string stdin_path = "/dev/null";
  long long file_size_limit = -1;  // bytes, for RLIMIT_FSIZE
  int umask = -1;                   // the child's, when not -1
  // A program still running then is killed (SIGALRM): a hang fails its test.
  unsigned timeout_seconds = 120;
};

struct run_result {
  int status = -1;  // exit status, or 128 + signal
  std::string out;  // line ends as "\n", whatever the system writes
  std::string err;
  std::string raw_out;  // standard output byte for byte
  long max_rss_kb = 0;  // the child's peak resident memory
  double seconds = 0;   // wall time
};

run_result run_program(const std::string& program,
                       const std::vector<std::string>& args,
                       const std::string& dir, const run_options& options = {});

// A fresh directory under the system's temporary directory, removed with
// everything in it when the object goes.
class temp_dir {
 public:
  temp_dir();
  ~temp_dir();
  temp_dir(const temp_dir&) = delete;
  temp_dir& operator=(const temp_dir&) = delete;
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const {
    return path_ + "/" + name;
  }

 private:
  std::string path_;
};

std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& bytes);
bool file_exists(const std::string& path);
bool make_dir(const std::string& path);
// Names of the entries of a directory, sorted.
std::vector<std::string> list_dir(const std::string& path);
