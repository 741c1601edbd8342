#include "ide/host/save_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <utility>

namespace idehost {
namespace {

SaveStepHook gHook = nullptr;

void step(const char* name) {
  if (gHook) gHook(name);
}

std::string reason(int err) { return std::strerror(err ? err : EIO); }

std::string folderOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

std::string nameOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool same(const struct stat& st, const FileIdentity& id) {
  return st.st_dev == id.device && st.st_ino == id.inode && st.st_size == id.size &&
         st.st_mtim.tv_sec == id.modified.tv_sec && st.st_mtim.tv_nsec == id.modified.tv_nsec;
}

// The signals that ask a program to stop are held back while a save changes
// files: the save finishes or is rolled back first, then they take effect.
class StopSignalsHeld {
 public:
  StopSignalsHeld() {
    sigset_t held;
    sigemptyset(&held);
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&held, s);
    ::pthread_sigmask(SIG_BLOCK, &held, &before_);
  }
  ~StopSignalsHeld() { ::pthread_sigmask(SIG_SETMASK, &before_, nullptr); }
  StopSignalsHeld(const StopSignalsHeld&) = delete;
  StopSignalsHeld& operator=(const StopSignalsHeld&) = delete;

 private:
  sigset_t before_;
};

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

// A folder entry made or removed survives a power loss only once the folder
// is flushed. Folders that cannot be flushed (some file systems) say EINVAL.
int flushFolder(const std::string& folder) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  int err = ::fsync(fd) == 0 || errno == EINVAL ? 0 : errno;
  ::close(fd);
  return err;
}

std::set<std::string>* gBatch = nullptr;

// Flushes the folder now, or leaves it to the batch.
int flushFolderOnce(const std::string& folder) {
  if (!gBatch) return flushFolder(folder);
  gBatch->insert(folder);
  return 0;
}

std::string stateFolder() {
  const char* state = std::getenv("XDG_STATE_HOME");
  if (state && *state) return std::string(state) + "/idehost";
  const char* home = std::getenv("HOME");
  return std::string(home && *home ? home : "/tmp") + "/.local/state/idehost";
}

std::string hashOf(const std::string& text) {
  std::uint64_t h = 14695981039346656037ull;
  for (unsigned char c : text) h = (h ^ c) * 1099511628211ull;
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(h));
  return hex;
}

// Gives the user `owner` read access to the open file by its ACL:
// user::rw-, user:<owner>:r--, group::---, mask::r--, other::---.
bool ownerMayRead(int fd, uid_t owner) {
  auto entry = [](std::uint16_t tag, std::uint16_t perm, std::uint32_t id) {
    char e[8];
    std::memcpy(e, &tag, 2);
    std::memcpy(e + 2, &perm, 2);
    std::memcpy(e + 4, &id, 4);
    return std::string(e, sizeof e);
  };
  const std::uint32_t version = 2, none = ~0u;
  std::string acl(reinterpret_cast<const char*>(&version), sizeof version);
  acl += entry(0x01, 6, none) + entry(0x02, 4, owner) + entry(0x04, 0, none) + entry(0x10, 4, none) +
         entry(0x20, 0, none);
  return ::fsetxattr(fd, "system.posix_acl_access", acl.data(), acl.size(), 0) == 0;
}

// The backup of `path`'s old text, made beside the file where its folder
// takes one, else in the state folder; -1 with errno. EEXIST: a backup left
// by an earlier save is there.
int makeBackup(const std::string& path, const struct stat& st, std::string& backup) {
  backup = backupPath(path, true);
  int fd = ::open(backup.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0 && errno != EEXIST) {
    backup = backupPath(path, false);
    std::error_code ec;
    std::filesystem::create_directories(folderOf(backup), ec);
    fd = ::open(backup.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  }
  if (fd < 0) return -1;
  // The file's owner must be able to read what was taken from the file:
  // the backup is theirs, or an ACL entry lets them read it.
  if (::fchown(fd, st.st_uid, st.st_gid) != 0 && !ownerMayRead(fd, st.st_uid)) {
    // Without ACLs, those the file lets read may read the backup.
    ::fchmod(fd, 0600 | (st.st_mode & 0044));
  }
  return fd;
}

// Copies every extended attribute (the ACL and security labels among them)
// of the file at `from` to the open file `to`; 0 or the error.
int copyAttributes(const std::string& from, int to) {
  std::string names;
  for (;;) {
    ssize_t n = ::llistxattr(from.c_str(), nullptr, 0);
    if (n < 0) return errno == ENOTSUP ? 0 : errno;
    names.resize(static_cast<std::size_t>(n));
    n = ::llistxattr(from.c_str(), names.data(), names.size());
    if (n >= 0) {
      names.resize(static_cast<std::size_t>(n));
      break;
    }
    if (errno != ERANGE) return errno;
  }
  std::string value, present;
  for (std::size_t at = 0; at < names.size(); at += std::strlen(names.c_str() + at) + 1) {
    const char* name = names.c_str() + at;
    ssize_t n = ::lgetxattr(from.c_str(), name, nullptr, 0);
    if (n < 0) return errno;
    value.resize(static_cast<std::size_t>(n));
    n = ::lgetxattr(from.c_str(), name, value.data(), value.size());
    if (n < 0) return errno;
    value.resize(static_cast<std::size_t>(n));
    // A label the new file already carries needs no right to set it.
    ssize_t m = ::fgetxattr(to, name, nullptr, 0);
    if (m == n) {
      present.resize(static_cast<std::size_t>(m));
      if (::fgetxattr(to, name, present.data(), present.size()) == m && present == value) continue;
    }
    if (::fsetxattr(to, name, value.data(), value.size(), 0) != 0) return errno;
  }
  return 0;
}

std::string tempPathOf(const std::string& target) {
  std::string folder = folderOf(target);
  return folder + (folder == "/" ? "." : "/.") + nameOf(target) + ".idehost-tmp";
}

// The new file of a save by rename is locked while it is written: one that
// nobody holds locked was left by a save that was killed, and holds nothing
// the user needs. False when another save still writes it.
bool removeIfStale(const std::string& tmp) {
  int old = ::open(tmp.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (old < 0) return true;
  struct stat held {}, named {};
  bool stale = ::flock(old, LOCK_EX | LOCK_NB) == 0 && ::fstat(old, &held) == 0 &&
               ::lstat(tmp.c_str(), &named) == 0 && held.st_ino == named.st_ino && held.st_dev == named.st_dev;
  if (stale) ::unlink(tmp.c_str());
  ::close(old);
  return stale;
}

// -1 with errno; EBUSY: another program saves this file.
int makeTemp(const std::string& tmp) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    int fd = ::open(tmp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
      ::flock(fd, LOCK_EX | LOCK_NB);
      return fd;
    }
    if (errno != EEXIST) return -1;
    if (!removeIfStale(tmp)) {
      errno = EBUSY;
      return -1;
    }
  }
  errno = EEXIST;
  return -1;
}

}  // namespace

FileIdentity identityOf(const struct stat& st) { return {st.st_dev, st.st_ino, st.st_size, st.st_mtim}; }

void setSaveStepHook(SaveStepHook hook) { gHook = hook; }

FolderFlushBatch::FolderFlushBatch() : outermost_(gBatch == nullptr) {
  if (outermost_) gBatch = new std::set<std::string>;
}

FolderFlushBatch::~FolderFlushBatch() {
  if (!outermost_) return;
  flush();
  delete std::exchange(gBatch, nullptr);
}

std::string FolderFlushBatch::flush() {
  std::string failed;
  if (!gBatch) return failed;
  for (const auto& folder : *gBatch)
    if (int err = flushFolder(folder)) failed += (failed.empty() ? "" : "; ") + folder + ": " + reason(err);
  gBatch->clear();
  return failed;
}

std::string backupPath(const std::string& path, bool besideTheFile) {
  if (besideTheFile) return path + ".idehost-backup";
  return stateFolder() + "/" + nameOf(path).substr(0, 200) + "." + hashOf(path) + ".idehost-backup";
}

namespace {

// leftoverBackup for a path that names a file, not a link.
std::string leftoverBackupOf(const std::string& target) {
  for (bool beside : {true, false}) {
    std::string backup = backupPath(target, beside);
    struct stat st {};
    if (::lstat(backup.c_str(), &st) == 0)
      return "an earlier save was interrupted and left the old text in " + backup +
             "; compare it with the file, then remove it";
  }
  return {};
}

}  // namespace

std::string leftoverBackup(const std::string& path) {
  std::error_code ec;
  std::string target = std::filesystem::canonical(path, ec).string();
  return ec ? std::string() : leftoverBackupOf(target);
}

void removeLeftoverTemp(const std::string& path) {
  std::error_code ec;
  std::string target = std::filesystem::canonical(path, ec).string();
  if (!ec) removeIfStale(tempPathOf(target));
}

std::string saveFileInPlace(const std::string& path, std::string_view bytes, const FileIdentity* expected) {
  if (std::string leftover = leftoverBackup(path); !leftover.empty()) return leftover;
  int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return reason(errno);
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    int err = errno;
    ::close(fd);
    return reason(err);
  }
  if (expected && !same(st, *expected)) {
    ::close(fd);
    return kChangedWhileOpen;
  }
  StopSignalsHeld held;
  std::string backup;
  int bfd = makeBackup(path, st, backup);
  if (bfd < 0) {
    int err = errno;
    ::close(fd);
    return err == EEXIST ? leftoverBackup(path) : "no room for a backup copy: " + reason(err);
  }
  step("backup-made");
  int err = copyBytes(fd, bfd, st.st_size);
  if (!err && ::fsync(bfd) != 0) err = errno;
  if (!err) err = flushFolder(folderOf(backup));
  auto dropBackup = [&] {
    ::close(bfd);
    ::unlink(backup.c_str());
    flushFolderOnce(folderOf(backup));
  };
  if (err) {
    dropBackup();
    ::close(fd);
    return "cannot make a backup copy: " + reason(err);
  }
  step("backup-flushed");
  // The last moment to find another program's change: after it the file's
  // bytes are overwritten (reserving room below already counts as a change).
  struct stat now {}, named {};
  if (::fstat(fd, &now) != 0 || ::stat(path.c_str(), &named) != 0 || !same(now, identityOf(st)) ||
      named.st_dev != st.st_dev || named.st_ino != st.st_ino) {
    dropBackup();
    ::close(fd);
    return kChangedWhileOpen;
  }
  // Room for a longer text is taken before any old byte is overwritten, so a
  // full disk stops the save here; the size stays until the text is written.
  if (static_cast<off_t>(bytes.size()) > st.st_size &&
      ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(bytes.size())) != 0 && errno != EOPNOTSUPP &&
      errno != ENOSYS && errno != EINVAL) {
    err = errno;
    dropBackup();
    ::close(fd);
    return reason(err);
  }
  step("overwrite");
  err = writeAll(fd, bytes.data(), bytes.size(), 0);
  if (!err) step("truncate");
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
  step("written");
  dropBackup();
  if (::close(fd) != 0 && result.empty()) result = reason(errno);
  return result;
}

std::string saveFile(const std::string& path, std::string_view bytes, const FileIdentity* expected) {
  std::error_code ec;
  std::string target = std::filesystem::canonical(path, ec).string();
  if (ec) return ec.message();
  struct stat st {};
  if (::stat(target.c_str(), &st) != 0) return reason(errno);
  if (!S_ISREG(st.st_mode)) return "not a regular file";
  if (std::string leftover = leftoverBackupOf(target); !leftover.empty()) return leftover;
  if (expected && !same(st, *expected)) return kChangedWhileOpen;
  if (st.st_nlink > 1) return saveFileInPlace(target, bytes, expected);

  StopSignalsHeld held;
  std::string folder = folderOf(target);
  std::string tmp = tempPathOf(target);
  int fd = makeTemp(tmp);
  if (fd < 0) {
    if (errno == EBUSY) return "another program is saving it (" + tmp + " is in use)";
    return saveFileInPlace(target, bytes, expected);
  }
  step("temp-made");
  auto dropTemp = [&] {
    ::close(fd);
    ::unlink(tmp.c_str());
  };
  struct stat made {};
  bool sameOwner = ::fstat(fd, &made) == 0 && made.st_uid == st.st_uid && made.st_gid == st.st_gid;
  if (!sameOwner && ::fchown(fd, st.st_uid, st.st_gid) != 0) {
    dropTemp();
    return saveFileInPlace(target, bytes, expected);
  }
  int err = writeAll(fd, bytes.data(), bytes.size(), 0);
  if (err) {
    dropTemp();
    return reason(err);
  }
  step("temp-written");
  // Attributes after the bytes (a write drops file capabilities), the mode
  // last (a change of owner clears the set-id bits). A file whose attributes
  // or mode the new one cannot take is written in place instead, so no
  // right is lost and none gained.
  if (copyAttributes(target, fd) != 0 || ::fchmod(fd, st.st_mode & 07777) != 0 || ::fstat(fd, &made) != 0 ||
      made.st_mode != st.st_mode) {
    dropTemp();
    return saveFileInPlace(target, bytes, expected);
  }
  if (::fsync(fd) != 0) {
    err = errno;
    dropTemp();
    return reason(err);
  }
  step("temp-flushed");
  // The last moment to find another program's change: the rename replaces
  // whatever the path names.
  struct stat now {}, named {};
  if (::stat(target.c_str(), &now) != 0 || !same(now, expected ? *expected : identityOf(st))) {
    dropTemp();
    return kChangedWhileOpen;
  }
  if (::lstat(tmp.c_str(), &named) != 0 || named.st_ino != made.st_ino || named.st_dev != made.st_dev) {
    ::close(fd);
    return "another program replaced " + tmp;
  }
  if (::rename(tmp.c_str(), target.c_str()) != 0) {
    err = errno;
    dropTemp();
    // A file mounted on its own cannot be replaced, only rewritten.
    if (err == EBUSY) return saveFileInPlace(target, bytes, expected);
    return reason(err);
  }
  step("renamed");
  ::close(fd);
  if (int e = flushFolderOnce(folder)) return "saved, but its folder could not be flushed: " + reason(e);
  return {};
}

}  // namespace idehost
