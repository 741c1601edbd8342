#include "platform/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform {

namespace {

int failed(std::string& reason, int error, std::string why) {
  reason = std::move(why);
  errno = error;
  return -1;
}

int failed(std::string& reason, int error) { return failed(reason, error, std::strerror(error)); }

// What the name is, as a file that may be opened: a directory or anything
// else that is no regular file is an error.
int refusedKind(const struct stat& st, std::string& reason) {
  if (S_ISDIR(st.st_mode)) return failed(reason, EISDIR);
  if (!S_ISREG(st.st_mode)) return failed(reason, EINVAL, "it is not a regular file");
  return 0;
}

}  // namespace

const char* fileKind(mode_t mode) {
  return S_ISREG(mode)                    ? "a regular file"
         : S_ISDIR(mode)                  ? "a directory"
         : S_ISLNK(mode)                  ? "a symbolic link"
         : S_ISFIFO(mode)                 ? "a FIFO"
         : S_ISSOCK(mode)                 ? "a socket"
         : S_ISCHR(mode) || S_ISBLK(mode) ? "a device"
                                          : "not a regular file";
}

int openRegularFile(const std::string& path, std::string& reason) {
  return openRegularFileAt(AT_FDCWD, path, reason);
}

int openRegularFileAt(int folder, const std::string& path, std::string& reason) {
  // Looked at before it is opened: opening a device may have effects of its
  // own, and opening a FIFO waits for a writer.
  struct stat named {};
  if (::fstatat(folder, path.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0) return failed(reason, errno);
  bool link = S_ISLNK(named.st_mode);
  if (link && ::fstatat(folder, path.c_str(), &named, 0) != 0) return failed(reason, errno);
  if (refusedKind(named, reason) != 0) return -1;
  // Should the name change in between, the open still does not wait, and a
  // name that was no link does not become one.
  int fd = ::openat(folder, path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (link ? 0 : O_NOFOLLOW));
  if (fd < 0) return failed(reason, errno);
  // The file opened is the one looked at, and still a regular file.
  struct stat opened {};
  std::string why;
  int error = 0;
  if (::fstat(fd, &opened) != 0) {
    error = errno;
  } else if (refusedKind(opened, why) != 0) {
    error = errno;
  } else if (opened.st_dev != named.st_dev || opened.st_ino != named.st_ino) {
    error = EAGAIN;
    why = "it was replaced while it was opened";
  } else {
    // Reads of a regular file wait as usual.
    int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) error = errno;
  }
  if (error == 0) return fd;
  ::close(fd);
  return why.empty() ? failed(reason, error) : failed(reason, error, why);
}

}  // namespace platform
