/*
 * Opens a path for reading without waiting on it, refuses whatever is not a regular file, and
 * returns a descriptor the caller must close.
 */
#include "options/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace options {

int openRegularFile(const std::string& path, std::string& reason) {
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    // Saved because building the reason may change errno, which callers can read afterwards.
    int error = errno;
    reason = std::strerror(error);
    errno = error;
    return -1;
  }
  struct stat st {};
  int error = ::fstat(fd, &st) != 0 ? errno : 0;
  if (error == 0 && S_ISDIR(st.st_mode)) error = EISDIR;
  if (error == 0 && !S_ISREG(st.st_mode)) {
    ::close(fd);
    reason = "it is not a regular file";
    errno = EINVAL;
    return -1;
  }
  // Reads of a regular file wait as usual.
  if (error == 0) {
    int flags = ::fcntl(fd, F_GETFL);
    // F_SETFL replaces the whole set of status flags, so the present ones are read first and one
    // bit is cleared.
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) error = errno;
  }
  if (error != 0) {
    ::close(fd);
    reason = std::strerror(error);
    errno = error;
    return -1;
  }
  return fd;
}

}  // namespace options
