/*
 * Splits opening a file into two steps: a walk that settles which folder and file a path leads to,
 * and an open that succeeds only if device and inode still match what the walk found.
 */
#include "ide/host/followed_links.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/regular_file.h"

namespace idehost {

platform::WalkedPath walkToFile(const std::string& path) {
  std::string absolute = path;
  if (!path.empty() && path.front() != '/') {
    std::vector<char> cwd(4096);
    while (!::getcwd(cwd.data(), cwd.size())) {
      // A buffer that is too small is doubled, up to 2 MiB; past that, or on another error such as
      // a removed working folder, the relative path is walked as it stands.
      if (errno != ERANGE || cwd.size() > (1u << 20)) return platform::walkPath(path, {.file = true});
      cwd.resize(cwd.size() * 2);
    }
    absolute = std::string(cwd.data()) + "/" + path;
  }
  return platform::walkPath(absolute, {.file = true});
}

int openWalkedFile(const platform::WalkedPath& walked, std::string& why) {
  if (!walked.ok()) {
    why = walked.refusal().empty() ? std::strerror(walked.error()) : walked.refusal();
    errno = walked.error();
    return -1;
  }
  int fd = platform::openRegularFileAt(walked.fd(), walked.name(), why);
  if (fd < 0) return -1;
  // The name may have been given to another file since the walk.
  struct stat opened {};
  const struct stat* found = walked.found();
  if (::fstat(fd, &opened) != 0 || !found || opened.st_dev != found->st_dev || opened.st_ino != found->st_ino) {
    ::close(fd);
    why = "it was replaced while it was opened";
    errno = EAGAIN;
    return -1;
  }
  return fd;
}

}  // namespace idehost
