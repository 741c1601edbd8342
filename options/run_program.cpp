/*
 * Starts a helper with posix_spawn, feeds its standard input through a socket pair and turns its
 * end into one int. runProgram prepares descriptors, signals and arguments, sends any input, then
 * leaves the wait to waitFor. The input is sent in full before the wait begins, so keepWaiting is
 * first asked after that.
 */
#include "options/run_program.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

extern char** environ;

namespace options {
namespace {

// Closes a descriptor once, on every path.
struct Fd {
  // -1 means nothing is held. reset() puts it back, so the destructor can't close a number that
  // has since been reused.
  int fd = -1;
  ~Fd() { reset(); }
  void reset() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
};

// Ties each init to its destroy, so the early return after a failed spawn releases both too.
struct SpawnSetup {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
  }
};

// Writes all of `text`; false when the reader has gone.
bool sendAll(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    // A socket rather than a pipe, so a reader that ends early costs no
    // SIGPIPE.
    ssize_t n = ::send(fd, text.data() + done, text.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

int waitFor(pid_t pid, const std::function<bool()>& keepWaiting) {
  int status = 0;
  for (;;) {
    // Without keepWaiting this blocks until the program ends; with it, 0 means still running.
    pid_t got = ::waitpid(pid, &status, keepWaiting ? WNOHANG : 0);
    if (got == pid) break;
    if (got < 0 && errno != EINTR) return -1;
    if (got == 0) {
      if (!keepWaiting()) {
        // Left to run; reaped when it ends, so no zombie stays behind.
        std::thread([pid] {
          while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
          }
        }).detach();
        return kStillRunning;
      }
      // 10 ms, so keepWaiting is asked at most about 100 times a second.
      timespec pause{0, 10'000'000};
      ::nanosleep(&pause, nullptr);
    }
  }
  // Exit status 3 gives 3; an end by a signal gives -1.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

int runProgram(const std::string& path, const std::vector<std::string>& args, const RunOptions& options) {
  int pair[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return -1;
  Fd ours{pair[0]}, theirs{pair[1]};
  // With no input, the program reads end of file at once.
  if (!options.input) ::shutdown(ours.fd, SHUT_WR);

  SpawnSetup setup;
  // The copy made by dup2 lacks close-on-exec, so it survives into the program.
  posix_spawn_file_actions_adddup2(&setup.actions, theirs.fd, STDIN_FILENO);
  posix_spawn_file_actions_addopen(&setup.actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  if (options.quiet) posix_spawn_file_actions_addopen(&setup.actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addclosefrom_np(&setup.actions, STDERR_FILENO + 1);
  // Its own session: a keeper left in the background outlives our terminal.
  posix_spawnattr_setflags(&setup.attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&setup.attributes, &none);
  // Ignored signals would otherwise stay ignored across exec.
  posix_spawnattr_setsigdefault(&setup.attributes, &all);

  // Holds pointers into `path` and `args`, not copies; the closing null ends the list.
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(path.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (::posix_spawn(&pid, path.c_str(), &setup.actions, &setup.attributes, argv.data(), environ) != 0) return -1;
  // While our copy of the program's end stayed open, sendAll would not notice that the reader had
  // gone.
  theirs.reset();

  if (options.input) {
    // A program may end without reading everything, so its exit status decides, not this result.
    sendAll(ours.fd, *options.input);
    // Gives end of file to a program that reads its input to the end.
    ours.reset();
  }
  return waitFor(pid, options.keepWaiting);
}

}  // namespace options
