// Runs one command with its output thrown away and appends to a file its
// wall time in seconds, its peak resident memory in kilobytes and its exit
// status, as "seconds kilobytes status".
//
//   stopwatch <record-file> <command> [<argument> ...]
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "syntaxe : stopwatch <record-file> <command> [<argument> ...]\n");
    return 2;
  }
  timespec start, end;
  clock_gettime(CLOCK_MONOTONIC, &start);
  const pid_t child = fork();
  if (child < 0) return 2;
  if (child == 0) {
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    execvp(argv[2], argv + 2);
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (wait4(child, &status, 0, &usage) != child) return 2;
  clock_gettime(CLOCK_MONOTONIC, &end);
  const double seconds = double(end.tv_sec - start.tv_sec) + 1e-9 * double(end.tv_nsec - start.tv_nsec);
  const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  std::FILE* record = std::fopen(argv[1], "a");
  if (!record) return 2;
  std::fprintf(record, "%.6f %ld %d\n", seconds, usage.ru_maxrss, code);
  return std::fclose(record) == 0 ? code : 2;
}
