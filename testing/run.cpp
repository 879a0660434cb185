/*
 * Runs a program on POSIX for the tests and manages their scratch folders. run_program forks; the
 * child points its standard files at the input and at two capture files, moves into dir, applies
 * the options and execs the program. The parent waits and reads the captured output back. temp_dir
 * makes its folder with mkdtemp and removes it depth first.
 */
#include "run.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <stdexcept>

run_result run_program(const std::string& program,
                       const std::vector<std::string>& args,
                       const std::string& dir, const run_options& options) {
  // The capture folder holds the out and err files and is removed with them once they have been
  // read and the function returns.
  temp_dir capture;
  const auto started = std::chrono::steady_clock::now();
  const std::string out_path = capture / "out", err_path = capture / "err";
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    // The files are opened before chdir, so a relative stdin_path names a file beside the test,
    // not one in dir.
    const int in = open(options.stdin_path.c_str(), O_RDONLY);
    const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // A child that can't set up exits with 126, and one whose execv fails exits with 127.
    if (in < 0 || out < 0 || err < 0 || chdir(dir.c_str()) != 0) _exit(126);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    if (options.umask >= 0) ::umask(mode_t(options.umask));
    // The alarm survives execv, and SIGALRM's default action kills the child, which reads as
    // status 142; a value of 0 sets no alarm.
    alarm(options.timeout_seconds);
    if (options.file_size_limit >= 0) {
      rlimit limit{rlim_t(options.file_size_limit),
                   rlim_t(options.file_size_limit)};
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  int wstatus = 0;
  rusage usage{};
  while (wait4(pid, &wstatus, 0, &usage) < 0) {
  }
  run_result r;
  r.max_rss_kb = usage.ru_maxrss;
  r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  // A child calling exit(3) gives 3; one killed by SIGALRM (14) gives 142.
  r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
  r.out = read_file(out_path);
  r.raw_out = r.out;
  r.err = read_file(err_path);
  return r;
}

temp_dir::temp_dir() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/tilekit-test-XXXXXX";
  // mkdtemp fills in the six Xs in place, so the pattern is copied into a writable, terminated
  // buffer.
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  if (!mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed");
  path_ = buf.data();
}

static void remove_tree(const std::string& path) {
  if (DIR* d = opendir(path.c_str())) {
    while (dirent* e = readdir(d)) {
      const std::string name = e->d_name;
      if (name == "." || name == "..") continue;
      const std::string child = path + "/" + name;
      struct stat st;
      // lstat keeps a link to a folder from being followed; a folder is made 0700 first so that
      // one a test left unreadable can still be emptied.
      if (lstat(child.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        chmod(child.c_str(), 0700);
        remove_tree(child);
      } else {
        unlink(child.c_str());
      }
    }
    closedir(d);
  }
  rmdir(path.c_str());
}

temp_dir::~temp_dir() { remove_tree(path_); }

bool file_exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

bool make_dir(const std::string& path) { return mkdir(path.c_str(), 0755) == 0; }

std::vector<std::string> list_dir(const std::string& path) {
  std::vector<std::string> names;
  if (DIR* d = opendir(path.c_str())) {
    while (dirent* e = readdir(d)) {
      const std::string name = e->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    closedir(d);
  }
  // Sorted, so the result doesn't depend on the order readdir gives.
  std::sort(names.begin(), names.end());
  return names;
}
