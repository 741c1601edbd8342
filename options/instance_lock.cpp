#include "options/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/registry.h"
#include "platform/user_folders.h"

namespace options {

namespace {

// The folder instanceDirectory() checked, kept open: a lock file in it is
// opened in exactly that folder, whatever is renamed or relinked after the
// check.
struct CheckedFolder {
  std::string path;  // as instanceDirectory() gave it
  platform::PrivateFolder opened;
};
CheckedFolder gChecked;

}  // namespace

std::string instanceDirectory(std::string* why) {
  std::string db = platform::registry::databasePath();
  if (db.empty()) {
    if (why) *why = "no folder can hold it: " + platform::configFolder().error;
    return {};
  }
  std::string folder = db.substr(0, db.rfind('/'));
  platform::PrivateFolder opened = platform::PrivateFolder::open(folder, true);
  if (!opened.refusal().empty()) {
    if (why) *why = db + ": not private: " + opened.refusal();
    return {};
  }
  // One that cannot be made leaves the start unguarded, as a folder that
  // takes no lock file does.
  gChecked = {folder, std::move(opened)};
  return folder;
}

int openInstanceFolder(const std::string& folder) {
  if (gChecked.opened.ok() && folder == gChecked.path) return ::fcntl(gChecked.opened.fd(), F_DUPFD_CLOEXEC, 0);
  return ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
}

InstanceLock::InstanceLock(const std::string& path) : path_(path) {
  constexpr int kFlags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  std::size_t slash = path.rfind('/');
  bool inChecked = gChecked.opened.ok() && slash != std::string::npos && path.substr(0, slash) == gChecked.path;
  const int at = inChecked ? gChecked.opened.fd() : AT_FDCWD;
  const std::string name = inChecked ? path.substr(slash + 1) : path;
  fd_ = ::openat(at, name.c_str(), O_RDWR | O_CREAT | kFlags, 0600);
  // A lock file that this user may only read locks as well; a folder that
  // takes no new file and holds none leaves the start unguarded, as it
  // leaves the store unchanged too (its journal cannot be made there).
  if (fd_ < 0 && (errno == EACCES || errno == EROFS || errno == EPERM)) {
    fd_ = ::openat(at, name.c_str(), O_RDONLY | kFlags);
    if (fd_ < 0 && errno == ENOENT) return;
  }
  if (fd_ < 0) {
    problem_ = "Cannot use the lock file " + path + ": " + std::strerror(errno);
    return;
  }
  struct stat st {};
  if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
    problem_ = "Cannot use the lock file " + path + ": it is not a regular file";
    ::close(fd_);
    fd_ = -1;
    return;
  }
  take();
}

void InstanceLock::take() {
  if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) {
    held_ = true;
    another_ = false;
    // The last holder's note goes. A lock file this user may only read
    // keeps it, and its notes say nothing then (see record).
    readOnly_ = ::ftruncate(fd_, 0) != 0;
  } else if (errno == EWOULDBLOCK) {
    another_ = true;
  } else {
    problem_ = "Cannot use the lock file " + path_ + ": " + std::strerror(errno);
    another_ = false;
    ::close(fd_);
    fd_ = -1;
  }
}

bool InstanceLock::retake() {
  if (another_ && fd_ >= 0) take();
  return held_;
}

void InstanceLock::record(const std::string& note) {
  if (!held_ || readOnly_) return;
  // Short, written at once and read up to its line's end: a reader sees
  // all of it or nothing.
  std::string line = note + "\n";
  [[maybe_unused]] ssize_t written = ::pwrite(fd_, line.data(), line.size(), 0);
}

std::string InstanceLock::holderNote() const {
  if (fd_ < 0 || held_) return {};
  char text[64];
  ssize_t n = ::pread(fd_, text, sizeof text, 0);
  std::string note(text, n > 0 ? static_cast<std::size_t>(n) : 0);
  std::size_t end = note.find('\n');
  return end == std::string::npos ? std::string() : note.substr(0, end);
}

InstanceLock::~InstanceLock() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace options
