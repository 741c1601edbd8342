#include "platform/path_walk.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <linux/magic.h>
#include <sys/statfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <utility>
#include <vector>

#include "platform/quoted_name.h"

namespace platform {
namespace {

// As many links as the system follows on one path.
constexpr int kMostLinks = 40;
constexpr int kFolderFlags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

bool runningUserOrRoot(uid_t uid) { return uid == ::geteuid() || uid == 0; }

std::string uidOf(uid_t uid) { return "(uid " + std::to_string(uid) + ")"; }

std::string modeOf(const struct stat& st) {
  char mode[8];
  std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
  return mode;
}

// Calls `lookUp(buffer, size)` with a buffer that grows while it says ERANGE.
template <typename LookUp>
int withBuffer(std::vector<char>& buffer, LookUp lookUp) {
  int err;
  while ((err = lookUp(buffer.data(), buffer.size())) == ERANGE && buffer.size() < (1u << 22))
    buffer.resize(buffer.size() * 2);
  return err;
}

// Whether no user but the running one and the superuser is in the group
// `gid`: none listed as a member, none with it as the group of their entry.
// A group without an entry, or whose members cannot be read, may have any.
// `name` receives how messages name the group.
bool onlyOwnUsersIn(gid_t gid, std::string& name) {
  name = "with gid " + std::to_string(gid);
  std::vector<char> buffer(4096);
  struct group entry {};
  struct group* group = nullptr;
  int err = withBuffer(buffer, [&](char* at, std::size_t size) { return ::getgrgid_r(gid, &entry, at, size, &group); });
  if (err != 0 || !group) return false;
  name = group->gr_name;
  std::vector<char> userBuffer(4096);
  for (char** member = group->gr_mem; member && *member; ++member) {
    struct passwd user {};
    struct passwd* found = nullptr;
    err = withBuffer(userBuffer, [&](char* at, std::size_t size) { return ::getpwnam_r(*member, &user, at, size, &found); });
    if (err != 0 || !found || !runningUserOrRoot(found->pw_uid)) return false;
  }
  bool only = true;
  ::setpwent();
  for (;;) {
    struct passwd user {};
    struct passwd* found = nullptr;
    err = withBuffer(userBuffer, [&](char* at, std::size_t size) { return ::getpwent_r(&user, at, size, &found); });
    if (err == ENOENT || (err == 0 && !found)) break;
    if (err != 0 || (found->pw_gid == gid && !runningUserOrRoot(found->pw_uid))) {
      only = false;
      break;
    }
  }
  ::endpwent();
  return only;
}

// The folder's access ACL ("" when it has none), or false with errno.
bool accessAcl(int folder, std::string& acl) {
  const char* const name = "system.posix_acl_access";
  // An O_PATH descriptor takes no xattr call: the folder is opened anew for
  // reading, or reached through /proc where it may not be read.
  int fd = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  const std::string reach = "/proc/self/fd/" + std::to_string(folder);
  auto get = [&](char* at, std::size_t size) {
    return fd >= 0 ? ::fgetxattr(fd, name, at, size) : ::getxattr(reach.c_str(), name, at, size);
  };
  ssize_t n = get(nullptr, 0);
  std::vector<char> buffer;
  while (n > 0) {
    buffer.resize(static_cast<std::size_t>(n));
    n = get(buffer.data(), buffer.size());
    if (n >= 0 || errno != ERANGE) break;
    n = get(nullptr, 0);
  }
  int err = errno;
  if (fd >= 0) ::close(fd);
  if (n < 0 && (err == ENODATA || err == ENOTSUP)) n = 0;
  if (n < 0) {
    errno = err;
    return false;
  }
  acl.assign(buffer.data(), static_cast<std::size_t>(n));
  return true;
}

}  // namespace

std::string otherWritersOf(int folder, const struct stat& st) {
  const std::string mode = "mode " + modeOf(st);
  if (st.st_mode & S_IWOTH) return mode;
  // With an ACL the group bits are its mask: no entry but the owner's
  // writes without them.
  if (!(st.st_mode & S_IWGRP)) return {};
  std::string acl;
  if (!accessAcl(folder, acl)) return mode + ", and its ACL cannot be read (" + std::strerror(errno) + ")";
  std::string group;
  if (acl.size() < 4) return onlyOwnUsersIn(st.st_gid, group) ? std::string() : mode + ", through the group " + group;
  // Entries after a version: tag, permissions (16 bits each), id (32 bits).
  constexpr std::uint16_t kUser = 0x02, kGroupObj = 0x04, kGroup = 0x08, kWrite = 2;
  for (std::size_t at = 4; at + 8 <= acl.size(); at += 8) {
    std::uint16_t tag, perm;
    std::uint32_t id;
    std::memcpy(&tag, acl.data() + at, 2);
    std::memcpy(&perm, acl.data() + at + 2, 2);
    std::memcpy(&id, acl.data() + at + 4, 4);
    if (!(perm & kWrite)) continue;
    if (tag == kGroupObj && !onlyOwnUsersIn(st.st_gid, group)) return mode + ", through the group " + group;
    if ((tag == kUser && !runningUserOrRoot(id)) || (tag == kGroup && !onlyOwnUsersIn(id, group)))
      return mode + ", through its ACL";
  }
  return {};
}

namespace {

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

}  // namespace

// One walk of a path from the root, into a WalkedPath.
class PathWalk {
 public:
  PathWalk(WalkedPath& result, const WalkRules& rules) : result_(result), rules_(rules) {}
  ~PathWalk() {
    if (at_ >= 0) ::close(at_);
  }
  PathWalk(const PathWalk&) = delete;
  PathWalk& operator=(const PathWalk&) = delete;

  void walk(const std::string& path) {
    if (path.empty() || path.front() != '/') {
      // The system names no file "".
      fail("cannot open the folder " + quotedName(path), path.empty() ? ENOENT : EINVAL);
      result_.shown_ = path;
      return;
    }
    given_ = namesOf(path);
    file_ = rules_.file;
    if (file_ && (path.back() == '/' || given_.empty() || given_.back() == "." || given_.back() == "..")) {
      file_ = false;
      folderNamed_ = true;
    }
    named_ = "the folder " + quotedName(file_ ? parentPath(path) : path);
    rest_.assign(given_.rbegin(), given_.rend());
    if (walkNames() && (!rules_.privateFolder || mayHoldPrivateFiles())) {
      result_.fd_ = std::exchange(at_, -1);
      result_.path_ = shown_;
    }
    result_.shown_ = shownPath(path);
  }

 private:
  bool walkNames() {
    if (!restart()) return false;
    int links = 0;
    while (!rest_.empty()) {
      // The names given lie below those that links put in their place.
      const bool given = rest_.size() <= given_.size() - givenDone_;
      std::string name = std::move(rest_.back());
      rest_.pop_back();
      if (given) ++givenDone_;
      const bool last = file_ && rest_.empty();
      if (name == ".") continue;
      // Whoever may change a folder that a name is looked up in could put
      // something else under the name. The file's own folder is checked as
      // the folder that holds it, at the end.
      if (!last && rules_.privateFolder && !mayLookIn()) return false;
      if (name == "..") {
        if (!enter(::openat(at_, "..", kFolderFlags), parentPath(shown_), name)) return false;
        if (given) afterDotDot_[givenDone_ - 1] = shown_;
        continue;
      }
      int next = ::openat(at_, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
      if (next < 0 && errno == ENOENT && rules_.make && !last) {
        if (::mkdirat(at_, name.c_str(), 0700) != 0 && errno != EEXIST)
          return fail("cannot make the folder " + quotedName(joinedPath(shown_, name)), errno);
        next = ::openat(at_, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
      }
      // A file that is not there is for the open to name.
      if (next < 0 && last) {
        result_.name_ = name;
        return true;
      }
      if (next < 0)
        return fail((rules_.make ? "cannot make the folder " : "cannot open the folder ") +
                        quotedName(joinedPath(shown_, name)),
                    errno);
      struct stat st {};
      if (::fstat(next, &st) != 0) {
        int err = errno;
        ::close(next);
        return fail("cannot open the folder " + quotedName(joinedPath(shown_, name)), err);
      }
      if (S_ISLNK(st.st_mode)) {
        // The folder that holds a file's own link is one on the way.
        if (last && rules_.privateFolder) {
          std::string folder = std::exchange(named_, "the link " + quotedName(joinedPath(shown_, name)));
          if (!mayLookIn()) {
            ::close(next);
            return false;
          }
          named_ = std::move(folder);
        }
        if (!follow(next, name, st, ++links, last)) return false;
        continue;
      }
      if (last) {
        ::close(next);
        result_.name_ = name;
        result_.file_ = st;
        result_.found_ = true;
        return true;
      }
      if (!S_ISDIR(st.st_mode)) {
        ::close(next);
        if (rest_.empty() && !folderNamed_) return refuse(named_ + " is not a folder");
        // What is in the way of a folder to make.
        if (rules_.make)
          return fail("cannot make the folder " + quotedName(joinedPath(joinedPath(shown_, name), rest_.back())), ENOTDIR);
        return fail("cannot open the folder " + quotedName(joinedPath(shown_, name)), ENOTDIR);
      }
      if (!enter(next, joinedPath(shown_, name), name)) return false;
    }
    if (folderNamed_) {
      result_.name_ = ".";
      result_.found_ = ::fstat(at_, &result_.file_) == 0;
    }
    return true;
  }

  // The path given, with each ".." after the folder the walk found there.
  std::string shownPath(const std::string& path) const {
    std::size_t lastDotDot = given_.size();
    for (std::size_t i = 0; i < given_.size(); ++i)
      if (given_[i] == "..") lastDotDot = i;
    std::string shown = "/";
    std::size_t from = 0;
    if (lastDotDot < given_.size()) {
      auto found = afterDotDot_.find(lastDotDot);
      if (found == afterDotDot_.end()) return path;
      shown = found->second;
      from = lastDotDot + 1;
    }
    for (std::size_t i = from; i < given_.size(); ++i)
      if (given_[i] != ".") shown = joinedPath(shown, given_[i]);
    return shown;
  }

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
      return refuse(named_ + " lies in " + quotedName(shown_) + ", which belongs to another user " + uidOf(st.st_uid));
    if ((st.st_mode & S_IWOTH) && !(st.st_mode & S_ISVTX))
      return refuse(named_ + " lies in " + quotedName(shown_) + ", which every user may write");
    return true;
  }

  // The folder the walk ends in may hold the user's private files.
  bool mayHoldPrivateFiles() {
    if (fileLinkFollowed_) named_ = "the folder " + quotedName(shown_);
    struct stat st {};
    if (::fstat(at_, &st) != 0) return fail("cannot open the folder " + quotedName(shown_), errno);
    if (!runningUserOrRoot(st.st_uid)) return refuse(named_ + " belongs to another user " + uidOf(st.st_uid));
    if (std::string writers = otherWritersOf(at_, st); !writers.empty())
      return refuse(named_ + " may be written by other users (" + writers + ")");
    return true;
  }

  // Follows the link open as `link` (status `st`, its name `name` in the
  // folder the walk is in), when the rule lets it; closes `link`.
  bool follow(int link, const std::string& name, const struct stat& st, int links, bool last) {
    const std::string shownLink = joinedPath(shown_, name);
    std::string refused;
    if (!runningUserOrRoot(st.st_uid)) {
      struct stat folder {};
      if (::fstat(at_, &folder) != 0) {
        int err = errno;
        ::close(link);
        return fail("cannot open the folder " + quotedName(shown_), err);
      }
      if (!runningUserOrRoot(folder.st_uid))
        refused = "a folder that belongs to another user " + uidOf(folder.st_uid);
      else if (std::string writers = otherWritersOf(at_, folder); !writers.empty())
        refused = "a folder other users may write (" + writers + ")";
    }
    if (!refused.empty()) {
      ::close(link);
      return refuse(quotedName(shownLink) + " is a link of another user " + uidOf(st.st_uid) + " in " +
                    quotedName(shown_) + ", " + refused + "; such a link is followed only in a folder no other user may write");
    }
    if (links > kMostLinks) {
      ::close(link);
      return fail("cannot follow the link " + quotedName(shownLink), ELOOP);
    }
    // The link read is the one checked, whatever has replaced it since.
    std::string target(4096, '\0');
    ssize_t n = ::readlinkat(link, "", target.data(), target.size());
    int err = errno;
    ::close(link);
    if (n < 0 || static_cast<std::size_t>(n) >= target.size())
      return fail("cannot read the link " + quotedName(shownLink), n < 0 ? err : ENAMETOOLONG);
    target.resize(static_cast<std::size_t>(n));
    if (target.empty()) return fail("cannot follow the link " + quotedName(shownLink), ENOENT);
    // A link of /proc/<pid>/fd to a pipe or socket ("pipe:[1234]") names no
    // path: the file is what the system finds through it, for the open to
    // take or refuse. Such links are the running user's or the superuser's.
    struct statfs fs {};
    if (last && target.front() != '/' && ::fstatfs(at_, &fs) == 0 && fs.f_type == PROC_SUPER_MAGIC &&
        ::fstatat(at_, name.c_str(), &result_.file_, 0) == 0 && !S_ISDIR(result_.file_.st_mode)) {
      result_.name_ = name;
      result_.found_ = true;
      rest_.clear();
      return true;
    }
    // A file's own link: the folder checked is its target's.
    if (last) {
      named_ = "the folder " + quotedName(parentPath(target.front() == '/' ? target : joinedPath(shown_, target)));
      fileLinkFollowed_ = true;
    }
    std::vector<std::string> names = namesOf(target);
    rest_.insert(rest_.end(), names.rbegin(), names.rend());
    // A target that names a folder ("x/", "x/..") leaves no file name last.
    if (last && (target.back() == '/' || names.empty() || names.back() == "." || names.back() == "..")) {
      file_ = false;
      folderNamed_ = true;
    }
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

  WalkedPath& result_;
  const WalkRules rules_;
  bool file_ = false;
  bool folderNamed_ = false;  // a file walk of a path that names a folder
  bool fileLinkFollowed_ = false;
  int at_ = -1;
  std::string shown_;  // where the walk is
  std::string named_;  // the folder, as messages name it
  std::vector<std::string> given_, rest_;
  std::size_t givenDone_ = 0;
  // Where the walk was after each ".." given.
  std::map<std::size_t, std::string> afterDotDot_;
};

WalkedPath walkPath(const std::string& path, const WalkRules& rules) {
  WalkedPath walked;
  PathWalk(walked, rules).walk(path);
  return walked;
}

WalkedPath::WalkedPath(WalkedPath&& other) noexcept { *this = std::move(other); }

WalkedPath& WalkedPath::operator=(WalkedPath&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    error_ = other.error_;
    found_ = other.found_;
    file_ = other.file_;
    path_ = std::move(other.path_);
    name_ = std::move(other.name_);
    shown_ = std::move(other.shown_);
    refusal_ = std::move(other.refusal_);
    failure_ = std::move(other.failure_);
  }
  return *this;
}

WalkedPath::~WalkedPath() {
  if (fd_ >= 0) ::close(fd_);
}

std::string WalkedPath::reach(const std::string& name) const {
  return "/proc/self/fd/" + std::to_string(fd_) + "/" + name;
}

std::string WalkedPath::why() const {
  if (ok()) return {};
  if (!refusal_.empty()) return refusal_;
  return failure_ + " (" + std::strerror(error_) + ")";
}

}  // namespace platform
