#include "platform/process.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform::process {

std::string start(const std::string& path, const std::vector<std::string>& args) {
  if (path.empty()) return std::strerror(ENOENT);
  // Everything the child needs is built before fork: after it, only
  // async-signal-safe calls.
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(path.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  // The intermediate process and the program report a failed fork or exec
  // through this pipe as its errno; a successful exec closes it
  // (close-on-exec) without writing.
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) return std::strerror(errno);

  pid_t middle = ::fork();
  if (middle < 0) {
    int err = errno;
    ::close(report[0]);
    ::close(report[1]);
    return std::strerror(err);
  }
  if (middle == 0) {
    ::close(report[0]);
    pid_t child = ::fork();
    if (child > 0) ::_exit(0);
    if (child == 0) ::execv(path.c_str(), argv.data());
    // Here only after a failed fork or exec.
    int err = errno;
    ssize_t ignored = ::write(report[1], &err, sizeof err);
    (void)ignored;
    ::_exit(127);
  }

  ::close(report[1]);
  int status = 0;
  while (::waitpid(middle, &status, 0) < 0 && errno == EINTR) {
  }
  // Read until every writer is gone: the program's end closes at its exec.
  int err = 0;
  ssize_t n;
  while ((n = ::read(report[0], &err, sizeof err)) < 0 && errno == EINTR) {
  }
  ::close(report[0]);
  if (n == static_cast<ssize_t>(sizeof err)) return std::strerror(err != 0 ? err : EIO);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "the process that starts it ended abnormally";
  return {};
}

}  // namespace platform::process
