/*
 * Runs the askkey binary from a test through a pseudo-terminal. The constructor opens the master
 * side and can first type keys into it. It then forks a child that starts a new session, can make
 * the slave its controlling terminal, and execs the program with standard output and error on
 * pipes. The parent keeps the master and the pipes' read ends non-blocking, and collect gathers
 * whatever they hold into three strings. Waits poll every few milliseconds until a deadline;
 * whichever of is_raw, is_stopped or wait_for_end reaps the child sets ended_, after which no wait
 * is made on the pid again.
 */
#include "pty_session.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

// The test's environment, copied into the child's with LC_ALL replaced.
extern char** environ;

namespace {

// Far beyond what any step takes, even under valgrind on a busy machine.
constexpr std::chrono::seconds patience(30);

// Reads then fail with EAGAIN instead of blocking, which read_available takes as "nothing more for
// now".
void set_nonblocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

// Appends what can be read now; false once the other end is gone.
bool read_available(int fd, std::string& into) {
  char buffer[4096];
  for (;;) {
    // Loops until the read would block, so one call drains everything already queued.
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n > 0) {
      into.append(buffer, std::size_t(n));
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return true;
    return false;  // end of file, or EIO from a terminal with no slave left
  }
}

// Builds the null-terminated pointer array execve expects; the pointers point into strings, which
// must outlive the result and must not be changed in size.
std::vector<char*> pointers(std::vector<std::string>& strings) {
  std::vector<char*> result;
  for (std::string& s : strings) result.push_back(s.data());
  result.push_back(nullptr);
  return result;
}

}  // namespace

pty_session::pty_session(const session_options& options) {
  // O_NOCTTY keeps the test process from taking this terminal as its own controlling terminal.
  master_ = posix_openpt(O_RDWR | O_NOCTTY);
  if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
    ADD_FAILURE() << "no pseudo-terminal: " << std::strerror(errno);
    ended_ = true;
    return;
  }
  // Close-on-exec keeps the master out of the program, so the slave is its only link to the
  // terminal.
  fcntl(master_, F_SETFD, FD_CLOEXEC);
  set_nonblocking(master_);
  const std::string slave_path = ptsname(master_);
  // Kept so that tests can compare it with settings() after the program ends, using same_settings.
  tcgetattr(master_, &before_);

  // Typed before the fork so that the keys already sit in the terminal when the program starts;
  // waiting for their echo shows the terminal has processed them.
  if (!options.typed_before_start.empty()) {
    typeahead_ = options.typed_before_start;
    type(typeahead_);
    // The terminal echoes the keys once it holds them.
    EXPECT_TRUE(wait_until(&pty_session::has_echoed_typeahead));
  }

  int out_pipe[2], err_pipe[2];
  // O_CLOEXEC keeps the pipe ends out of the exec'd program except for the copies dup2 puts on 1
  // and 2, so the read ends see end of file once those copies close.
  if (pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "no pipe";
    ended_ = true;
    return;
  }

  std::vector<std::string> args = {ASKKEY_PATH};
  args.insert(args.end(), options.args.begin(), options.args.end());
  std::vector<std::string> env;
  // Every variable except LC_ALL is passed on, and LC_ALL is then set from options.locale, so it
  // overrides LANG and any LC_* setting.
  for (char** e = environ; *e; ++e)
    if (std::strncmp(*e, "LC_ALL=", 7) != 0) env.push_back(*e);
  env.push_back("LC_ALL=" + options.locale);
  std::vector<char*> argv = pointers(args), envp = pointers(env);

  pid_ = fork();
  if (pid_ == 0) {
    // A new session has no controlling terminal, which lets TIOCSCTTY make the freshly opened
    // slave the program's own.
    setsid();
    int in = -1;
    if (options.controlling_terminal) {
      const int slave = open(slave_path.c_str(), O_RDWR);
      // Exit status 126 marks a failure to set up the child and 127 a failed exec; wait_for_end
      // returns both like any other exit status.
      if (slave < 0 || ioctl(slave, TIOCSCTTY, 0) != 0) _exit(126);
      in = slave;
    }
    // Standard input comes from /dev/null when there is no controlling terminal or when asked, so
    // the slave stays open only when it serves as standard input.
    if (!options.controlling_terminal || !options.stdin_from_terminal) {
      if (in >= 0) close(in);
      in = open("/dev/null", O_RDONLY);
    }
    if (in < 0 || dup2(in, 0) < 0 || dup2(out_pipe[1], 1) < 0 || dup2(err_pipe[1], 2) < 0)
      _exit(126);
    if (in > 2) close(in);
    // An ignored disposition survives execve, so the program starts with SIGHUP ignored.
    if (options.ignore_hangup) signal(SIGHUP, SIG_IGN);
    const rlimit no_core = {0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  // The parent drops its write ends so that end of file depends only on the program's copies.
  close(out_pipe[1]);
  close(err_pipe[1]);
  out_ = out_pipe[0];
  err_ = err_pipe[0];
  set_nonblocking(out_);
  set_nonblocking(err_);
  // After a failed fork the pipes are still kept and are closed by the destructor; ended_ makes
  // every wait return at once.
  if (pid_ < 0) {
    ADD_FAILURE() << "fork failed";
    ended_ = true;
  }
}

pty_session::~pty_session() {
  // A program still running when the session is destroyed is killed and reaped, so it does not
  // outlive the test.
  if (!ended_ && pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  for (const int fd : {master_, out_, err_})
    if (fd >= 0) close(fd);
}

void pty_session::collect() {
  // A pipe at end of file or in error is closed and set to -1, which ends the draining loop in
  // wait_for_end. The master is left open here; only hang_up closes it.
  if (out_ >= 0 && !read_available(out_, output_)) {
    close(out_);
    out_ = -1;
  }
  if (err_ >= 0 && !read_available(err_, errors_)) {
    close(err_);
    err_ = -1;
  }
  if (master_ >= 0) read_available(master_, terminal_output_);
}

// Polls every 2 ms until patience runs out. It returns false early only once ended_ is set, so a
// predicate must set ended_ when it finds the program gone.
bool pty_session::wait_until(bool (pty_session::*done)()) {
  const auto deadline = std::chrono::steady_clock::now() + patience;
  while (std::chrono::steady_clock::now() < deadline) {
    collect();
    if ((this->*done)()) return true;
    if (ended_) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return false;
}

bool pty_session::has_echoed_typeahead() {
  // Searches everything read from the master so far, echo included.
  return terminal_output_.find(typeahead_) != std::string::npos;
}

// Read through the master; after hang_up the call fails and a zeroed termios is returned.
termios pty_session::settings() const {
  termios t{};
  tcgetattr(master_, &t);
  return t;
}

bool pty_session::is_raw() {
  // Reaping an exited program here lets the wait stop at once instead of running to the deadline.
  // Raw means only that canonical input is off.
  if (ended_ || (pid_ > 0 && waitpid(pid_, &wait_status_, WNOHANG) == pid_)) {
    ended_ = true;
    return false;
  }
  return (settings().c_lflag & ICANON) == 0;
}

bool pty_session::wait_for_raw_mode() {
  const bool raw = wait_until(&pty_session::is_raw);
  EXPECT_TRUE(raw) << (ended_ ? "the program ended first" : "the terminal never went raw");
  return raw;
}

bool pty_session::is_stopped() {
  int status;
  // WUNTRACED makes a stop visible; any other status returned here is an exit or a fatal signal,
  // and is recorded as the end.
  if (ended_ || waitpid(pid_, &status, WNOHANG | WUNTRACED) != pid_) return false;
  if (WIFSTOPPED(status)) return true;
  ended_ = true;
  wait_status_ = status;
  return false;
}

bool pty_session::wait_for_stop() {
  const bool stopped = wait_until(&pty_session::is_stopped);
  EXPECT_TRUE(stopped) << "the program never stopped";
  return stopped;
}

void pty_session::type(const std::string& bytes) {
  // One write, so that the terminal takes the keys in together.
  ASSERT_EQ(write(master_, bytes.data(), bytes.size()), ssize_t(bytes.size()));
}

// Collects what the master still holds before closing it. The program does not hold the master, so
// this close hangs up the terminal on the slave side.
void pty_session::hang_up() {
  collect();
  close(master_);
  master_ = -1;
}

void pty_session::send_signal(int signal_number) { kill(pid_, signal_number); }

// Keeps collecting while it waits, so that full pipes cannot block the program. On time-out it
// kills and reaps the program and returns -1.
int pty_session::wait_for_end() {
  const auto deadline = std::chrono::steady_clock::now() + patience;
  while (!ended_) {
    if (waitpid(pid_, &wait_status_, WNOHANG) == pid_) {
      ended_ = true;
    } else if (std::chrono::steady_clock::now() > deadline) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
      ended_ = true;
      ADD_FAILURE() << "the program was still running; output so far: " << output_;
      return -1;
    } else {
      collect();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  // The pipes close with the program: read them to the end.
  while ((out_ >= 0 || err_ >= 0) && std::chrono::steady_clock::now() < deadline) {
    collect();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // A program ended by SIGTERM (15), for example, gives 143, as a shell reports it.
  if (WIFEXITED(wait_status_)) return WEXITSTATUS(wait_status_);
  return 128 + WTERMSIG(wait_status_);
}

// Each accessor collects first, so it returns everything produced up to the call.
const std::string& pty_session::output() {
  collect();
  return output_;
}

const std::string& pty_session::errors() {
  collect();
  return errors_;
}

const std::string& pty_session::terminal_output() {
  collect();
  return terminal_output_;
}

// Compares the flag words, the control characters and both speeds; other members of termios are
// ignored.
bool same_settings(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 &&
         cfgetispeed(&a) == cfgetispeed(&b) && cfgetospeed(&a) == cfgetospeed(&b);
}
