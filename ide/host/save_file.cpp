#include "ide/host/save_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/temp_folder.h"

namespace idehost {
namespace {

std::string reason(int err) { return std::strerror(err ? err : EIO); }

// 0 or the error.
int writeAll(int fd, const char* data, std::size_t size, off_t offset) {
  std::size_t done = 0;
  while (done < size) {
    ssize_t n = ::pwrite(fd, data + done, size - done, offset + static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n < 0 ? errno : ENOSPC;
    done += static_cast<std::size_t>(n);
  }
  return 0;
}

// Copies `size` bytes from the start of one file to the start of another.
int copyBytes(int from, int to, off_t size) {
  char block[65536];
  for (off_t at = 0; at < size;) {
    ssize_t n = ::pread(from, block, static_cast<std::size_t>(std::min<off_t>(sizeof block, size - at)), at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n < 0 ? errno : EIO;
    if (int err = writeAll(to, block, static_cast<std::size_t>(n), at)) return err;
    at += n;
  }
  return 0;
}

// A private file beside the target, or in the temp folder when the target's
// folder takes no new file.
int makeSibling(const std::string& target, std::string& name) {
  name = target + ".idehost-XXXXXX";
  int fd = ::mkstemp(name.data());
  if (fd >= 0) return fd;
  name = platform::tempPath() + "idehost-backup-XXXXXX";
  return ::mkstemp(name.data());
}

}  // namespace

std::string saveFileInPlace(const std::string& path, std::string_view bytes) {
  int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return reason(errno);
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    int err = errno;
    ::close(fd);
    return reason(err);
  }
  std::string backup;
  int bfd = makeSibling(path, backup);
  if (bfd < 0) {
    int err = errno;
    ::close(fd);
    return "no room for a backup copy: " + reason(err);
  }
  int err = copyBytes(fd, bfd, st.st_size);
  if (!err && ::fsync(bfd) != 0) err = errno;
  if (err) {
    ::close(bfd);
    ::unlink(backup.c_str());
    ::close(fd);
    return "cannot make a backup copy: " + reason(err);
  }
  // Room for a longer text is taken before any old byte is overwritten, so
  // a full disk stops the save here.
  if (static_cast<off_t>(bytes.size()) > st.st_size) {
    int e = ::posix_fallocate(fd, 0, static_cast<off_t>(bytes.size()));
    if (e != 0 && e != EOPNOTSUPP && e != EINVAL) err = e;
  }
  if (!err) err = writeAll(fd, bytes.data(), bytes.size(), 0);
  if (!err && ::ftruncate(fd, static_cast<off_t>(bytes.size())) != 0) err = errno;
  if (!err && ::fsync(fd) != 0) err = errno;
  std::string result;
  if (err) {
    bool restored = copyBytes(bfd, fd, st.st_size) == 0 && ::ftruncate(fd, st.st_size) == 0 && ::fsync(fd) == 0;
    result = reason(err);
    if (!restored) {
      ::close(bfd);
      ::close(fd);
      return result + "; the old text is kept in " + backup;
    }
  }
  ::close(bfd);
  ::unlink(backup.c_str());
  if (::close(fd) != 0 && result.empty()) result = reason(errno);
  return result;
}

std::string saveFile(const std::string& path, std::string_view bytes) {
  std::error_code ec;
  std::string target = std::filesystem::canonical(path, ec).string();
  if (ec) return ec.message();
  struct stat st {};
  if (::stat(target.c_str(), &st) != 0) return reason(errno);
  if (!S_ISREG(st.st_mode)) return "not a regular file";
  if (st.st_nlink > 1) return saveFileInPlace(target, bytes);

  std::string tmp = target + ".idehost-XXXXXX";
  int fd = ::mkstemp(tmp.data());
  if (fd < 0) return saveFileInPlace(target, bytes);
  struct stat made {};
  bool sameOwner = ::fstat(fd, &made) == 0 && made.st_uid == st.st_uid && made.st_gid == st.st_gid;
  if (!sameOwner && ::fchown(fd, st.st_uid, st.st_gid) != 0) {
    ::close(fd);
    ::unlink(tmp.c_str());
    return saveFileInPlace(target, bytes);
  }
  // The mode after the owner: a change of owner clears the set-id bits.
  int err = writeAll(fd, bytes.data(), bytes.size(), 0);
  if (!err && ::fchmod(fd, st.st_mode & 07777) != 0) err = errno;
  if (!err && ::fsync(fd) != 0) err = errno;
  if (::close(fd) != 0 && !err) err = errno;
  if (!err && ::rename(tmp.c_str(), target.c_str()) != 0) err = errno;
  if (err) {
    ::unlink(tmp.c_str());
    return reason(err);
  }
  return {};
}

}  // namespace idehost
