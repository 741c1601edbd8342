#include "platform/user_folders.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/quoted_name.h"

namespace platform {
namespace {

// The home folder of the running user's entry in the user database, or why
// there is none.
UserFolder homeOfUser() {
  const uid_t uid = ::geteuid();
  std::vector<char> buffer(4096);
  struct passwd entry {};
  struct passwd* found = nullptr;
  int err;
  while ((err = ::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found)) == ERANGE && buffer.size() < (1u << 20))
    buffer.resize(buffer.size() * 2);
  const std::string user = "uid " + std::to_string(uid);
  if (err != 0) return {{}, "the user database cannot be read for " + user + " (" + std::strerror(err) + ")"};
  if (!found) return {{}, "the user database has no entry for " + user};
  std::string home = found->pw_dir ? found->pw_dir : "";
  if (home.empty() || home.front() != '/')
    return {{}, "the user database gives " + user + " no absolute home folder"};
  return {home, {}};
}

// "NAME is not set" or "NAME is "<value>", not an absolute path".
std::string notAbsolute(const char* name, const char* value) {
  if (!value || !*value) return std::string(name) + " is not set";
  std::string quoted = quotedName(value);
  if (quoted == value) quoted = "\"" + quoted + "\"";
  return std::string(name) + " is " + quoted + ", not an absolute path";
}

// An absolute path without the slashes that end it ("/" for the root).
std::string withoutEndSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// `below` ("/.config") in the folder `home`, which may be the root.
std::string inHome(const std::string& home, const char* below) {
  std::string base = withoutEndSlashes(home);
  return (base == "/" ? std::string() : base) + below;
}

UserFolder baseFolder(const char* variable, const char* belowHome) {
  const char* own = std::getenv(variable);
  if (own && own[0] == '/') return {withoutEndSlashes(own), {}};
  const char* home = std::getenv("HOME");
  if (home && home[0] == '/') return {inHome(home, belowHome), {}};
  UserFolder user = homeOfUser();
  if (!user.path.empty()) return {inHome(user.path, belowHome), {}};
  return {{}, notAbsolute(variable, own) + ", " + notAbsolute("HOME", home) + ", and " + user.error};
}

}  // namespace

UserFolder configFolder() { return baseFolder("XDG_CONFIG_HOME", "/.config"); }

UserFolder stateFolder() { return baseFolder("XDG_STATE_HOME", "/.local/state"); }

namespace {

// As many links as the system follows on one path.
constexpr int kMostLinks = 40;
constexpr int kFolderFlags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

std::string joinedPath(const std::string& folder, const std::string& name) {
  return folder == "/" ? "/" + name : folder + "/" + name;
}

std::string parentPath(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos || slash == 0 ? "/" : path.substr(0, slash);
}

std::vector<std::string> namesOf(const std::string& path) {
  std::vector<std::string> names;
  for (std::size_t at = 0; at < path.size();) {
    std::size_t end = path.find('/', at);
    if (end == std::string::npos) end = path.size();
    if (end > at) names.push_back(path.substr(at, end - at));
    at = end + 1;
  }
  return names;
}

bool runningUserOrRoot(uid_t uid) { return uid == ::geteuid() || uid == 0; }

std::string uidOf(const struct stat& st) { return "(uid " + std::to_string(st.st_uid) + ")"; }

std::string modeOf(const struct stat& st) {
  char mode[8];
  std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
  return mode;
}

}  // namespace

// One walk of a path from the root, into a PrivateFolder.
class FolderWalk {
 public:
  FolderWalk(PrivateFolder& result, bool make) : result_(result), make_(make) {}
  ~FolderWalk() {
    if (at_ >= 0) ::close(at_);
  }
  FolderWalk(const FolderWalk&) = delete;
  FolderWalk& operator=(const FolderWalk&) = delete;

  // With `file`, the last name is a file's, and its folder is the result.
  bool walk(const std::string& path, bool file) {
    file_ = file;
    named_ = "the folder " + quotedName(file ? parentPath(path) : path);
    std::vector<std::string> names = namesOf(path);
    if (path.empty() || path.front() != '/' || (file && names.empty()))
      return fail("cannot open the folder " + quotedName(path), EINVAL);
    // The names still to walk, the next one last.
    rest_.assign(names.rbegin(), names.rend());
    if (!restart()) return false;
    int links = 0;
    while (!rest_.empty()) {
      std::string name = std::move(rest_.back());
      rest_.pop_back();
      if (name == ".") continue;
      // Whoever may change a folder that a name is looked up in could put
      // something else under the name. The file's own folder is checked as
      // the folder that holds it, at the end.
      if (!(file && rest_.empty()) && !mayLookIn()) return false;
      if (name == "..") {
        if (!enter(::openat(at_, "..", kFolderFlags), parentPath(shown_), name)) return false;
        continue;
      }
      struct stat st {};
      if (file && rest_.empty()) {
        // The file's name: a link there is followed, and its target's
        // folder is the one that holds the file.
        if (::fstatat(at_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) {
          if (!follow(name, st, ++links)) return false;
          continue;
        }
        result_.name_ = name;
        break;
      }
      int next = ::openat(at_, name.c_str(), kFolderFlags);
      if (next < 0 && errno == ENOENT && make_) {
        if (::mkdirat(at_, name.c_str(), 0700) != 0 && errno != EEXIST)
          return fail("cannot make the folder " + quotedName(joinedPath(shown_, name)), errno);
        next = ::openat(at_, name.c_str(), kFolderFlags);
      }
      if (next < 0) {
        int err = errno;
        if ((err == ENOTDIR || err == ELOOP) && ::fstatat(at_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
          if (S_ISLNK(st.st_mode)) {
            if (!follow(name, st, ++links)) return false;
            continue;
          }
          if (rest_.empty()) return refuse(named_ + " is not a folder");
          // What is in the way of a folder to make.
          if (make_) return fail("cannot make the folder " + quotedName(joinedPath(joinedPath(shown_, name), rest_.back())), ENOTDIR);
        }
        return fail((make_ ? "cannot make the folder " : "cannot open the folder ") +
                        quotedName(joinedPath(shown_, name)),
                    err);
      }
      if (!enter(next, joinedPath(shown_, name), name)) return false;
    }
    if (!mayHoldPrivateFiles()) return false;
    result_.fd_ = std::exchange(at_, -1);
    result_.path_ = shown_;
    return true;
  }

 private:
  bool restart() {
    if (at_ >= 0) ::close(at_);
    at_ = ::open("/", kFolderFlags);
    shown_ = "/";
    if (at_ >= 0) return true;
    return fail("cannot open the folder /", errno);
  }

  bool enter(int next, std::string shown, const std::string& name) {
    if (next < 0) return fail("cannot open the folder " + quotedName(joinedPath(shown_, name)), errno);
    ::close(at_);
    at_ = next;
    shown_ = std::move(shown);
    return true;
  }

  // The folder the walk is in may have names looked up in it. The root is
  // taken as it is.
  bool mayLookIn() {
    if (shown_ == "/") return true;
    struct stat st {};
    if (::fstat(at_, &st) != 0) return fail("cannot open the folder " + quotedName(shown_), errno);
    if (!runningUserOrRoot(st.st_uid))
      return refuse(named_ + " lies in " + quotedName(shown_) + ", which belongs to another user " + uidOf(st));
    if ((st.st_mode & S_IWOTH) && !(st.st_mode & S_ISVTX))
      return refuse(named_ + " lies in " + quotedName(shown_) + ", which every user may write");
    return true;
  }

  // The folder the walk ends in may hold the user's private files.
  bool mayHoldPrivateFiles() {
    struct stat st {};
    if (::fstat(at_, &st) != 0) return fail("cannot open the folder " + quotedName(shown_), errno);
    if (!runningUserOrRoot(st.st_uid)) return refuse(named_ + " belongs to another user " + uidOf(st));
    if (st.st_mode & (S_IWGRP | S_IWOTH))
      return refuse(named_ + " may be written by other users (mode " + modeOf(st) + ")");
    return true;
  }

  // Follows the link `name` (status `st`) of the folder the walk is in,
  // when no other user can replace it: its owner could, and so could the
  // folder's group or others where they may write it without the sticky
  // bit.
  bool follow(const std::string& name, const struct stat& st, int links) {
    const std::string link = joinedPath(shown_, name);
    // The file's own link is named as such; a link on the way, by the
    // folder reached through it.
    const bool fileLink = file_ && rest_.empty();
    const std::string refused =
        fileLink ? "the link " + quotedName(link) : named_ + " is reached through the link " + quotedName(link);
    if (!runningUserOrRoot(st.st_uid))
      return refuse(refused + (fileLink ? " belongs" : ", which belongs") + " to another user " + uidOf(st));
    struct stat folder {};
    if (::fstat(at_, &folder) != 0) return fail("cannot open the folder " + quotedName(shown_), errno);
    if ((folder.st_mode & (S_IWGRP | S_IWOTH)) && !(folder.st_mode & S_ISVTX))
      return refuse(refused + (fileLink ? " lies" : ",") + " in a folder other users may write (mode " + modeOf(folder) +
                    ")");
    if (links > kMostLinks) return fail("cannot follow the link " + quotedName(link), ELOOP);
    std::string target(4096, '\0');
    ssize_t n = ::readlinkat(at_, name.c_str(), target.data(), target.size());
    if (n < 0 || static_cast<std::size_t>(n) >= target.size())
      return fail("cannot read the link " + quotedName(link), n < 0 ? errno : ENAMETOOLONG);
    target.resize(static_cast<std::size_t>(n));
    if (target.empty()) return fail("cannot follow the link " + quotedName(link), ENOENT);
    // The file's own link: the folder checked is its target's.
    if (fileLink)
      named_ = "the folder " + quotedName(parentPath(target.front() == '/' ? target : joinedPath(shown_, target)));
    std::vector<std::string> names = namesOf(target);
    rest_.insert(rest_.end(), names.rbegin(), names.rend());
    if (target.front() == '/') return restart();
    return true;
  }

  bool refuse(std::string why) {
    result_.refusal_ = std::move(why);
    return false;
  }

  bool fail(std::string what, int error) {
    result_.failure_ = std::move(what);
    result_.error_ = error;
    return false;
  }

  PrivateFolder& result_;
  bool make_;
  bool file_ = false;
  int at_ = -1;
  std::string shown_;  // where the walk is
  std::string named_;  // the folder, as messages name it
  std::vector<std::string> rest_;
};

PrivateFolder PrivateFolder::open(const std::string& path, bool make) {
  PrivateFolder folder;
  FolderWalk(folder, make).walk(path, false);
  return folder;
}

PrivateFolder PrivateFolder::holding(const std::string& path, bool make) {
  PrivateFolder folder;
  FolderWalk(folder, make).walk(path, true);
  return folder;
}

PrivateFolder::PrivateFolder(PrivateFolder&& other) noexcept { *this = std::move(other); }

PrivateFolder& PrivateFolder::operator=(PrivateFolder&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    error_ = other.error_;
    path_ = std::move(other.path_);
    name_ = std::move(other.name_);
    refusal_ = std::move(other.refusal_);
    failure_ = std::move(other.failure_);
  }
  return *this;
}

PrivateFolder::~PrivateFolder() {
  if (fd_ >= 0) ::close(fd_);
}

std::string PrivateFolder::reach(const std::string& name) const {
  return "/proc/self/fd/" + std::to_string(fd_) + "/" + name;
}

std::string PrivateFolder::why() const {
  if (ok()) return {};
  if (!refusal_.empty()) return refusal_;
  return failure_ + " (" + std::strerror(error_) + ")";
}

std::string notPrivate(const std::string& folder) { return PrivateFolder::open(folder, false).refusal(); }

std::string makePrivateFolder(const std::string& folder) { return PrivateFolder::open(folder, true).why(); }

}  // namespace platform
