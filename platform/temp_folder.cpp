#include "platform/temp_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/regular_file.h"

namespace platform {
namespace {

// Why the file `st` may not be emptied and written; empty when it may.
std::string notOwnFile(const struct stat& st) {
  if (!S_ISREG(st.st_mode)) return std::string("it is ") + fileKind(st.st_mode);
  if (st.st_uid != ::geteuid()) return "it belongs to another user (uid " + std::to_string(st.st_uid) + ")";
  if (st.st_nlink != 1) return "it has another name too (a hard link)";
  return {};
}

}  // namespace

std::string tempPath() {
  const char* dir = std::getenv("TMPDIR");
  std::string path = dir && *dir ? dir : "/tmp";
  if (path.back() != '/') path += '/';
  return path;
}

std::FILE* createTempFile(std::string_view name, std::string* why) {
  std::string path = tempPath() + std::string(name);
  auto fail = [&](std::string reason) -> std::FILE* {
    if (why) *why = std::move(reason);
    return nullptr;
  };
  // Not emptied on opening: only once it is known to be the user's own file.
  // Without blocking, so a FIFO there is not waited on.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600);
  if (fd < 0) {
    int err = errno;
    struct stat there {};
    if (::lstat(path.c_str(), &there) == 0) {
      std::string reason = notOwnFile(there);
      if (!reason.empty()) return fail(reason);
    }
    return fail(std::strerror(err));
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    int err = errno;
    ::close(fd);
    return fail(std::strerror(err));
  }
  if (std::string reason = notOwnFile(st); !reason.empty()) {
    ::close(fd);
    return fail(reason);
  }
  if (::ftruncate(fd, 0) != 0 || ::fchmod(fd, 0600) != 0) {
    int err = errno;
    ::close(fd);
    return fail(std::strerror(err));
  }
  std::FILE* file = ::fdopen(fd, "wb");
  if (!file) {
    int err = errno;
    ::close(fd);
    return fail(std::strerror(err));
  }
  return file;
}

}  // namespace platform
