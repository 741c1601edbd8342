#include "ide/host/save_file.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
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
#include <vector>

#include "platform/quoted_name.h"
#include "platform/regular_file.h"
#include "platform/user_folders.h"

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

// The state folder, open as it was checked, under one descriptor number for
// the process (see reachStateFolder), and its path.
int gStateFolder = -1;
std::string gStateFolderPath;

std::string stateFolderReach() { return "/proc/self/fd/" + std::to_string(gStateFolder); }

// A path as messages show it: a file in the state folder by the folder's
// path, not by its descriptor.
std::string shown(const std::string& path) {
  if (gStateFolder < 0) return path;
  std::string reach = stateFolderReach() + "/";
  return path.starts_with(reach) ? gStateFolderPath + path.substr(reach.size() - 1) : path;
}

std::string q(const std::string& path) { return platform::quotedName(shown(path)); }

bool same(const struct stat& st, const FileIdentity& id) {
  return st.st_dev == id.device && st.st_ino == id.inode && st.st_size == id.size &&
         st.st_mtim.tv_sec == id.modified.tv_sec && st.st_mtim.tv_nsec == id.modified.tv_nsec &&
         st.st_ctim.tv_sec == id.changed.tv_sec && st.st_ctim.tv_nsec == id.changed.tv_nsec;
}

// A folder whose entries cannot be removed (append-only) keeps whatever a
// save makes in it: a save makes nothing there.
bool appendOnly(const std::string& folder) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  int flags = 0;
  bool yes = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & FS_APPEND_FL) != 0;
  ::close(fd);
  return yes;
}

// Why a name a save uses holds something that is no file of ours.
std::string notOurs(const std::string& name, mode_t mode) {
  const char* kind = S_ISREG(mode) ? "another user's file" : platform::fileKind(mode);
  return q(name) + " is " + kind + ", not a file idehost made; it is left alone";
}

// Whether a regular file at a name a save uses may be one idehost made: a
// save makes it as the running user and may give it to the file's owner.
bool mayBeOurs(const struct stat& named, uid_t fileOwner) {
  return named.st_uid == ::geteuid() || named.st_uid == fileOwner;
}

std::string beingSaved(const std::string& backup) {
  return "it is being saved by another program (" + q(backup) + " is in use)";
}

std::string savingIt(const std::string& tmp) { return "another program is saving it (" + q(tmp) + " is in use)"; }

// A file-size limit (`ulimit -f`) is met by the write that crosses it, after
// the bytes before it are written; reserving room does not check it.
bool beyondSizeLimit(std::size_t size) {
  struct rlimit limit {};
  return ::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && size > limit.rlim_cur;
}

// Whether a write by this process leaves a file's set-user-ID and
// set-group-ID bits alone, as root's does (CAP_FSETID).
bool writeKeepsSetIdBits() {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
  if (::syscall(SYS_capget, &header, data) != 0) return ::geteuid() == 0;
  return (data[CAP_TO_INDEX(CAP_FSETID)].effective & CAP_TO_MASK(CAP_FSETID)) != 0;
}

// A write by a user other than root clears the file's set-user-ID and
// set-group-ID bits: they are set again where the user may (the owner; the
// set-group-ID bit only as a member of the file's group). Only the bits the
// write cleared are put back, and only while the file's mode is the one the
// save began with less exactly those bits: a mode someone changed meanwhile
// (`chmod 0700`) is theirs and stays. Root's write clears nothing, so bits
// gone after it went with such a change. Empty, else what was lost.
std::string setIdBitsBack(int fd, const struct stat& st) {
  struct stat now {};
  if ((st.st_mode & 06000) == 0 || ::fstat(fd, &now) != 0) return {};
  const mode_t cleared = st.st_mode & ~now.st_mode & 06000;
  if (cleared == 0) return {};
  const bool byTheWrite = !writeKeepsSetIdBits();
  bool changed = !byTheWrite || now.st_mode != (st.st_mode & ~cleared);
  if (!changed && ::fchmod(fd, now.st_mode | cleared) == 0 && ::fstat(fd, &now) == 0 && now.st_mode == st.st_mode)
    return ::fsync(fd) == 0 ? std::string() : "its mode could not be flushed: " + reason(errno);
  const mode_t lost = st.st_mode & ~now.st_mode & 06000;
  char modes[40];
  std::snprintf(modes, sizeof modes, " (mode %04o is now %04o)", static_cast<unsigned>(st.st_mode & 07777),
                static_cast<unsigned>(now.st_mode & 07777));
  const std::string bits = lost == 06000   ? "set-user-ID and set-group-ID bits"
                           : lost & 04000 ? "set-user-ID bit"
                                          : "set-group-ID bit";
  if (!byTheWrite)
    return "its " + bits + (lost == 06000 ? " were" : " was") +
           " cleared by a change of its mode during the save, which stays" + modes;
  return "the system cleared its " + bits + " when it was written, and " +
         (changed ? std::string(lost == 06000 ? "they were" : "it was") +
                        " not set again: its mode was changed during the save"
                  : std::string("this user may not set ") + (lost == 06000 ? "them" : "it") + " again") +
         modes;
}

// "" when `first` is empty, else both.
std::string joined(const std::string& first, const std::string& second) {
  return second.empty() ? first : first.empty() ? second : first + "; " + second;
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
// The block is not on the stack, which may be small (`ulimit -s`).
int copyBytes(int from, int to, off_t size) {
  std::vector<char> block(65536);
  for (off_t at = 0; at < size;) {
    ssize_t n = ::pread(from, block.data(), static_cast<std::size_t>(std::min<off_t>(block.size(), size - at)), at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n < 0 ? errno : EIO;
    if (int err = writeAll(to, block.data(), static_cast<std::size_t>(n), at)) return err;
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

// Empty when the user has no state folder.
std::string stateFolder() {
  platform::UserFolder state = platform::stateFolder();
  return state.path.empty() ? std::string() : state.path + "/idehost";
}

// A path that reaches the state folder through the descriptor of the folder
// that was checked, so that a backup there is made, found and removed in
// exactly that folder, whatever is renamed or relinked meanwhile. Opened
// (and made, with `make`) anew each time under the same descriptor number,
// so that a path given earlier reaches the folder as last checked. Empty,
// with why, when there is none, it is not there (without `make`), or it is
// not private.
std::string reachStateFolder(bool make, std::string& why) {
  std::string folder = stateFolder();
  if (folder.empty()) {
    why = "no folder for backups can be found: " + platform::stateFolder().error;
    return {};
  }
  platform::PrivateFolder opened = platform::PrivateFolder::open(folder, make);
  if (!opened.ok()) {
    why = opened.why();
    return {};
  }
  int fd = gStateFolder < 0 ? ::fcntl(opened.fd(), F_DUPFD_CLOEXEC, 3) : ::dup3(opened.fd(), gStateFolder, O_CLOEXEC);
  if (fd < 0) {
    why = "the folder " + q(folder) + " cannot be kept open: " + reason(errno);
    return {};
  }
  gStateFolder = fd;
  gStateFolderPath = folder;
  return stateFolderReach();
}

std::string hashOf(const std::string& text) {
  std::uint64_t h = 14695981039346656037ull;
  for (unsigned char c : text) h = (h ^ c) * 1099511628211ull;
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(h));
  return hex;
}

// The name of a file's backup in the state folder.
std::string backupName(const std::string& path) {
  return nameOf(path).substr(0, 200) + "." + hashOf(path) + ".idehost-backup";
}

// Where the backup of the file at `path` is made: beside it, or in the state
// folder (made when `make`); empty, with why, when the state folder cannot
// hold it.
std::string backupLocation(const std::string& path, bool besideTheFile, bool make, std::string& why) {
  if (besideTheFile) return path + ".idehost-backup";
  std::string folder = reachStateFolder(make, why);
  if (folder.empty()) return {};
  return folder + "/" + backupName(path);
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

// Gives the new backup of a file with status `st` rights that let no one
// read it whom the file keeps out.
void restrictBackup(int fd, const struct stat& st) {
  // Whatever the folder's default ACL granted goes.
  ::fremovexattr(fd, "system.posix_acl_access");
  // The file's owner must be able to read what was taken from the file:
  // the backup is theirs, or an ACL entry lets them read it.
  if (::fchown(fd, st.st_uid, st.st_gid) == 0 || ownerMayRead(fd, st.st_uid)) return;
  // Without ACLs, those the file lets read may read the backup. With a
  // group of its own, the file's group may be among its "others": they may
  // read it only when the file lets both its group and others read.
  struct stat made {};
  mode_t mode = 0600;
  if (::fchown(fd, static_cast<uid_t>(-1), st.st_gid) == 0 && ::fstat(fd, &made) == 0 && made.st_gid == st.st_gid)
    mode |= st.st_mode & 0044;
  else if (st.st_mode & 0040)
    mode |= st.st_mode & 0004;
  ::fchmod(fd, mode);
}

int makeTemp(const std::string& tmp, uid_t fileOwner, std::string& why);
std::string tempPathOf(const std::string& target);
std::string clearStaleTemp(const std::string& tmp, uid_t fileOwner);

// Writes a whole, flushed copy of the open file `from` (status `st`) under
// `name`, which holds nothing until then: the copy is made without a name,
// or under a temporary one, and given `name` once complete. The copy stays
// open and locked while the save uses it, so that other runs see it in use.
// The open copy, or -1 and why: `elsewhere` when nothing could be made in
// the folder, so another may be tried; an empty why with EEXIST when a
// backup is there.
int writeBackup(int from, const struct stat& st, const std::string& name, std::string& why, bool& elsewhere) {
  elsewhere = false;
  std::string folder = folderOf(name);
  struct stat there {};
  if (::lstat(name.c_str(), &there) == 0) {
    why.clear();
    errno = EEXIST;
    return -1;
  }
  if (errno != ENOENT) {  // a name too long, a folder not there
    elsewhere = true;
    why = reason(errno);
    return -1;
  }
  if (appendOnly(folder)) {
    elsewhere = true;
    why = reason(EPERM);
    return -1;
  }
  // What a killed save left under the temporary name goes.
  clearStaleTemp(tempPathOf(name), st.st_uid);
  std::string named;  // the temporary name, when the folder makes no unnamed file
  int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
    named = tempPathOf(name);
    fd = makeTemp(named, st.st_uid, why);
    if (fd < 0 && !why.empty()) return -1;
  }
  if (fd < 0) {
    elsewhere = true;
    why = reason(errno);
    return -1;
  }
  step("backup-made");
  auto fail = [&](int err) {
    ::close(fd);
    std::string left;
    if (!named.empty() && ::unlink(named.c_str()) != 0 && errno != ENOENT)
      left = q(named) + " could not be removed: " + reason(errno);
    why = joined("cannot make a backup copy: " + reason(err), left);
    return -1;
  };
  // Other runs tell a backup in use by its lock.
  if (named.empty() && ::flock(fd, LOCK_EX | LOCK_NB) != 0) return fail(errno);
  restrictBackup(fd, st);
  int err = copyBytes(from, fd, st.st_size);
  if (err) return fail(err);
  step("backup-copied");
  if (::fsync(fd) != 0) return fail(errno);
  // A copy that cannot be given the name may be made elsewhere.
  auto unnamed = [&](int err) {
    fail(err);
    why = reason(err);
    elsewhere = true;
    return -1;
  };
  // Another run's backup may have taken the name meanwhile: it is kept.
  auto taken = [&] {
    fail(EEXIST);
    why.clear();
    errno = EEXIST;
    return -1;
  };
  if (named.empty()) {
    char self[64];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
    int linked = ::linkat(AT_FDCWD, self, AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW);
    if (linked != 0 && errno != EEXIST) linked = ::linkat(fd, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH);
    if (linked != 0) return errno == EEXIST ? taken() : unnamed(errno);
  } else {
    if (::link(named.c_str(), name.c_str()) != 0) return errno == EEXIST ? taken() : unnamed(errno);
    if (::unlink(named.c_str()) != 0) {
      err = errno;
      ::unlink(name.c_str());
      return fail(err);
    }
  }
  if ((err = flushFolder(folder))) {
    ::unlink(name.c_str());
    return fail(err);
  }
  return fd;
}

// The names of the extended attributes of a file at a path (fd < 0) or open.
int attributeNames(const std::string& path, int fd, std::string& names) {
  for (;;) {
    ssize_t n = fd < 0 ? ::llistxattr(path.c_str(), nullptr, 0) : ::flistxattr(fd, nullptr, 0);
    if (n < 0) return errno == ENOTSUP ? (names.clear(), 0) : errno;
    names.resize(static_cast<std::size_t>(n));
    n = fd < 0 ? ::llistxattr(path.c_str(), names.data(), names.size()) : ::flistxattr(fd, names.data(), names.size());
    if (n >= 0) {
      names.resize(static_cast<std::size_t>(n));
      return 0;
    }
    if (errno != ERANGE) return errno;
  }
}

// Copies every extended attribute (the ACL and security labels among them)
// of the file at `from` to the open file `to`, and removes those `to` has
// and `from` lacks (an ACL the folder's defaults gave it); 0 or the error.
int copyAttributes(const std::string& from, int to) {
  std::string names, own;
  if (int err = attributeNames(from, -1, names)) return err;
  if (int err = attributeNames({}, to, own)) return err;
  for (std::size_t at = 0; at < own.size(); at += std::strlen(own.c_str() + at) + 1) {
    std::string_view name = own.c_str() + at;
    bool kept = false;
    for (std::size_t i = 0; i < names.size() && !kept; i += std::strlen(names.c_str() + i) + 1)
      kept = name == names.c_str() + i;
    if (!kept && ::fremovexattr(to, own.c_str() + at) != 0 && errno != ENODATA) return errno;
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
// nobody holds locked, of the running user or the file's owner (`fileOwner`),
// was left by a save that was killed, and holds nothing the user needs.
// Empty when the name is free, else why it is not: another save still writes
// it, it is no file of ours, or it cannot be removed. Nothing here waits: not
// on a FIFO, nor on another save's lock.
std::string clearStaleTemp(const std::string& tmp, uid_t fileOwner) {
  struct stat named {};
  if (::lstat(tmp.c_str(), &named) != 0) return {};
  if (!S_ISREG(named.st_mode) || !mayBeOurs(named, fileOwner)) return notOurs(tmp, named.st_mode);
  int old = ::open(tmp.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (old < 0) return errno == ENOENT ? std::string() : q(tmp) + " cannot be opened: " + reason(errno);
  std::string why;
  struct stat held {};
  if (::fstat(old, &held) != 0 || !S_ISREG(held.st_mode) || !mayBeOurs(held, fileOwner)) {
    why = notOurs(tmp, held.st_mode);
  } else if (::flock(old, LOCK_EX | LOCK_NB) != 0) {
    why = savingIt(tmp);
  } else if (::lstat(tmp.c_str(), &named) == 0 && held.st_ino == named.st_ino && held.st_dev == named.st_dev &&
             ::unlink(tmp.c_str()) != 0) {
    why = "the new file " + q(tmp) + " of an earlier save could not be removed: " + reason(errno);
  }
  ::close(old);
  return why;
}

// The new file, open and locked; -1 with errno, and with why when the name
// is taken by something that stays.
int makeTemp(const std::string& tmp, uid_t fileOwner, std::string& why) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    int fd = ::open(tmp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
      if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return fd;
      // Another run took it for a leftover between the making and the lock.
      int err = errno;
      if (err != EWOULDBLOCK) ::unlink(tmp.c_str());
      ::close(fd);
      why = err == EWOULDBLOCK ? savingIt(tmp)
                               : q(tmp) + " cannot be locked: " + reason(err);
      return -1;
    }
    if (errno != EEXIST) return -1;
    if (!(why = clearStaleTemp(tmp, fileOwner)).empty()) return -1;
  }
  errno = EEXIST;
  return -1;
}

}  // namespace

FileIdentity identityOf(const struct stat& st) { return {st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim}; }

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
    if (int err = flushFolder(folder)) failed += (failed.empty() ? "" : "; ") + q(folder) + ": " + reason(err);
  gBatch->clear();
  return failed;
}

namespace {

// leftoverBackup for a path that names a file, not a link, of the user
// `fileOwner`. A backup that a running save holds locked is in use, not left
// over; a file no save of it can have made is no backup.
std::string leftoverBackupOf(const std::string& target, uid_t fileOwner) {
  for (bool beside : {true, false}) {
    std::string none;
    std::string backup = backupLocation(target, beside, false, none);
    struct stat st {};
    if (backup.empty() || ::lstat(backup.c_str(), &st) != 0) continue;
    if (!S_ISREG(st.st_mode) || !mayBeOurs(st, fileOwner)) return notOurs(backup, st.st_mode);
    int fd = ::open(backup.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT) continue;
    if (fd >= 0 && ::fstat(fd, &st) == 0 && !mayBeOurs(st, fileOwner)) {
      ::close(fd);
      return notOurs(backup, st.st_mode);
    }
    bool inUse = fd >= 0 && ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    // Removed by the save that held it, once done: no backup is left.
    bool gone = fd >= 0 && !inUse && ::fstat(fd, &st) == 0 && st.st_nlink == 0;
    if (fd >= 0) ::close(fd);
    if (inUse) return beingSaved(backup);
    if (gone) continue;
    return "an earlier save was interrupted and left the old text in " + q(backup) +
           "; compare it with the file, then remove it";
  }
  return {};
}

}  // namespace

std::string leftoverBackup(const std::string& path) {
  std::error_code ec;
  std::string target = std::filesystem::canonical(path, ec).string();
  struct stat st {};
  if (ec) return {};
  return leftoverBackupOf(target, ::stat(target.c_str(), &st) == 0 ? st.st_uid : static_cast<uid_t>(-1));
}

void removeLeftoverTemp(const std::string& path) {
  std::error_code ec;
  std::string target = std::filesystem::canonical(path, ec).string();
  struct stat st {};
  if (ec || ::stat(target.c_str(), &st) != 0) return;
  clearStaleTemp(tempPathOf(target), st.st_uid);
  // An in-place save may write its backup under a temporary name first.
  for (bool beside : {true, false}) {
    std::string none;
    if (std::string backup = backupLocation(target, beside, false, none); !backup.empty())
      clearStaleTemp(tempPathOf(backup), st.st_uid);
  }
}

std::string saveFileInPlace(const std::string& path, std::string_view bytes, const FileIdentity* expected,
                            FileIdentity* saved) {
  if (std::string leftover = leftoverBackup(path); !leftover.empty()) return leftover;
  // Without blocking: a FIFO put in the file's place is refused, not waited on.
  int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return reason(errno);
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    int err = errno;
    ::close(fd);
    return S_ISREG(st.st_mode) ? reason(err) : "not a regular file";
  }
  if (expected && !same(st, *expected)) {
    ::close(fd);
    return kChangedWhileOpen;
  }
  if (beyondSizeLimit(bytes.size())) {
    ::close(fd);
    return reason(EFBIG);
  }
  StopSignalsHeld held;
  // Beside the file, else in the state folder.
  std::string backup, why;
  int bfd = -1;
  bool elsewhere = false;
  for (bool beside : {true, false}) {
    backup = backupLocation(path, beside, true, why);
    if (backup.empty()) break;
    bfd = writeBackup(fd, st, backup, why, elsewhere);
    if (bfd >= 0 || !elsewhere) break;
  }
  if (bfd < 0) {
    ::close(fd);
    // Another run's backup took the name during this save; gone again, it
    // was in use all the same.
    if (why.empty()) {
      std::string there = leftoverBackup(path);
      return there.empty() ? beingSaved(backup) : there;
    }
    return elsewhere ? "no room for a backup copy: " + why : why;
  }
  // Removes the backup once it is not needed; why it could not be.
  auto dropBackup = [&] {
    std::string left;
    if (::unlink(backup.c_str()) != 0 && errno != ENOENT)
      left = "its backup " + q(backup) + " could not be removed: " + reason(errno) +
             "; it holds the old text and is safe to remove";
    ::close(bfd);
    flushFolderOnce(folderOf(backup));
    return left;
  };
  step("backup-flushed");
  // The last moment to find another program's change: after it the file's
  // bytes are overwritten (reserving room below already counts as a change).
  struct stat now {}, named {};
  if (::fstat(fd, &now) != 0 || ::stat(path.c_str(), &named) != 0 || !same(now, identityOf(st)) ||
      named.st_dev != st.st_dev || named.st_ino != st.st_ino) {
    std::string left = dropBackup();
    ::close(fd);
    return joined(kChangedWhileOpen, left);
  }
  // Room for a longer text is taken before any old byte is overwritten, so a
  // full disk stops the save here; the size stays until the text is written.
  if (static_cast<off_t>(bytes.size()) > st.st_size &&
      ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(bytes.size())) != 0 && errno != EOPNOTSUPP &&
      errno != ENOSYS && errno != EINVAL) {
    int err = errno;
    std::string left = dropBackup();
    ::close(fd);
    return joined(reason(err), left);
  }
  step("overwrite");
  int err = writeAll(fd, bytes.data(), bytes.size(), 0);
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
      return result + "; the old text is kept in " + q(backup);
    }
  }
  // Also after the old text was written back.
  if (std::string lost = setIdBitsBack(fd, st); !lost.empty())
    result = result.empty() ? "saved, but " + lost : joined(result, lost);
  // The file as written is what a later save must find.
  struct stat written {};
  if (!err && saved && ::fstat(fd, &written) == 0) *saved = identityOf(written);
  step("written");
  std::string left = dropBackup();
  if (::close(fd) != 0 && result.empty()) result = reason(errno);
  if (!left.empty()) return result.empty() ? "saved, but " + left : joined(result, left);
  return result;
}

std::string saveFile(const std::string& path, std::string_view bytes, const FileIdentity* expected,
                     FileIdentity* saved) {
  std::error_code ec;
  std::string target = std::filesystem::canonical(path, ec).string();
  if (ec) return ec.message();
  struct stat st {};
  if (::stat(target.c_str(), &st) != 0) return reason(errno);
  if (!S_ISREG(st.st_mode)) return "not a regular file";
  if (std::string leftover = leftoverBackupOf(target, st.st_uid); !leftover.empty()) return leftover;
  if (expected && !same(st, *expected)) return kChangedWhileOpen;
  if (beyondSizeLimit(bytes.size())) return reason(EFBIG);
  std::string folder = folderOf(target);
  if (st.st_nlink > 1 || appendOnly(folder)) return saveFileInPlace(target, bytes, expected, saved);

  StopSignalsHeld held;
  std::string tmp = tempPathOf(target), why;
  int fd = makeTemp(tmp, st.st_uid, why);
  if (fd < 0) return why.empty() ? saveFileInPlace(target, bytes, expected, saved) : why;
  step("temp-made");
  // Removes the new file; why it could not be.
  auto dropTemp = [&] {
    ::close(fd);
    if (::unlink(tmp.c_str()) == 0 || errno == ENOENT) return std::string();
    return "its new file " + q(tmp) + " could not be removed: " + reason(errno);
  };
  auto inPlace = [&] {
    std::string left = dropTemp();
    std::string result = saveFileInPlace(target, bytes, expected, saved);
    return left.empty() ? result : result.empty() ? "saved, but " + left : joined(result, left);
  };
  struct stat made {};
  bool sameOwner = ::fstat(fd, &made) == 0 && made.st_uid == st.st_uid && made.st_gid == st.st_gid;
  if (!sameOwner && ::fchown(fd, st.st_uid, st.st_gid) != 0) return inPlace();
  int err = writeAll(fd, bytes.data(), bytes.size(), 0);
  if (err) return joined(reason(err), dropTemp());
  step("temp-written");
  // Attributes after the bytes (a write drops file capabilities), the mode
  // last (a change of owner clears the set-id bits); an ACL the folder's
  // defaults gave the new file goes before its mode opens it. A file whose
  // attributes or mode the new one cannot take exactly is written in place
  // instead.
  if (copyAttributes(target, fd) != 0 || ::fchmod(fd, st.st_mode & 07777) != 0 || ::fstat(fd, &made) != 0 ||
      made.st_mode != st.st_mode)
    return inPlace();
  if (::fsync(fd) != 0) {
    err = errno;
    return joined(reason(err), dropTemp());
  }
  step("temp-flushed");
  // The last moment to find another program's change: the rename replaces
  // whatever the path names.
  struct stat now {}, named {};
  if (::stat(target.c_str(), &now) != 0 || !same(now, expected ? *expected : identityOf(st)))
    return joined(kChangedWhileOpen, dropTemp());
  if (::lstat(tmp.c_str(), &named) != 0 || named.st_ino != made.st_ino || named.st_dev != made.st_dev) {
    ::close(fd);
    return "another program replaced " + q(tmp);
  }
  if (::rename(tmp.c_str(), target.c_str()) != 0) {
    err = errno;
    // A file mounted on its own cannot be replaced, only rewritten.
    if (err == EBUSY) return inPlace();
    return joined(reason(err), dropTemp());
  }
  // Taken after the rename, which sets the change time.
  struct stat written {};
  if (saved && ::fstat(fd, &written) == 0) *saved = identityOf(written);
  step("renamed");
  ::close(fd);
  if (int e = flushFolderOnce(folder)) return "saved, but its folder could not be flushed: " + reason(e);
  return {};
}

}  // namespace idehost
