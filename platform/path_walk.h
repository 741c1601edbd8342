#pragma once
// Walking a path the way the system does, one name at a time from the root,
// but never letting the system follow a link: the walk follows each link
// itself, by one rule, and reads the very link it checked (opened without
// following it, then read through that descriptor).
//
// The rule: a link is followed when it belongs to the running user or the
// superuser, or when no other user may write the folder that holds it. A
// link cannot be changed, only replaced, and a replacement belongs to
// whoever made it; so only another user's link in a folder another user may
// write could lead wherever that user likes, and it is refused with the
// reason. "May write" counts the folder's owner, others, its group when a
// user other than these two is in it (listed as a member, or as the group
// of their entry in the user database; a group that cannot be looked up
// counts), and the users and groups of its ACL.

#include <sys/stat.h>

#include <string>

namespace platform {

// Why a user other than the running one and the superuser may write the
// folder open as `folder` (any descriptor, O_PATH too) with status `st`,
// ignoring who owns it: "mode 0777", "mode 0775, through the group staff",
// "mode 0775, through its ACL"; empty when none may.
std::string otherWritersOf(int folder, const struct stat& st);

struct WalkRules {
  // The last name is a file's: the result is the folder that holds it (a
  // link at that name is followed like any other), and name() the file's
  // name there. A path that ends in a slash, "." or ".." names a folder:
  // the result is that folder, with the name ".".
  bool file = false;
  // Missing folders are made (0700), each once the folder it goes in passed.
  bool make = false;
  // For the user's private files: every folder a name is looked up in (the
  // folder holding a file's own link too) belongs to the running user or the
  // superuser and may be written by every user only with the sticky bit;
  // the folder reached belongs to one of them and no other user may write it.
  bool privateFolder = false;
};

// Where a walk ended: a folder, open for reaching the files in it, so that
// whatever is renamed or relinked after the walk, what is opened through it
// lies in exactly the folder that was walked to.
class WalkedPath {
 public:
  WalkedPath() = default;
  WalkedPath(WalkedPath&& other) noexcept;
  WalkedPath& operator=(WalkedPath&& other) noexcept;
  ~WalkedPath();

  bool ok() const { return fd_ >= 0; }
  // A descriptor of the folder (O_PATH, close-on-exec) for the *at calls;
  // -1 when not ok().
  int fd() const { return fd_; }
  // The folder's path as the walk found it, with no link in it.
  const std::string& path() const { return path_; }
  // The file's name in it (file walks alone).
  const std::string& name() const { return name_; }
  // The status of the file the walk found under name() (never a link), or
  // null when there was none.
  const struct stat* found() const { return found_ ? &file_ : nullptr; }
  // The path given, as the system names what it leads to: each ".." leaves
  // the folder the walk was in, after the link before it ("link/../U.pas"
  // lies beside the link's target); the names after the last ".." stay as
  // given, links included, without "." parts. When the walk stopped before
  // the last "..", the path as given.
  const std::string& shown() const { return shown_; }
  // A path that reaches `name` in the folder through its descriptor, for
  // calls that take a path: valid while this object lives.
  std::string reach(const std::string& name) const;

  // Not ok(): why another user may have put something on the way, naming
  // it; empty when the path could not be walked for another reason.
  const std::string& refusal() const { return refusal_; }
  // Not ok() and no refusal: what could not be done ("cannot make the
  // folder X"), and the system's error (ENOENT for a folder not there when
  // nothing is made).
  const std::string& failure() const { return failure_; }
  int error() const { return error_; }
  // The refusal, or the failure with the system's words; empty when ok().
  std::string why() const;

 private:
  int fd_ = -1;
  int error_ = 0;
  bool found_ = false;
  struct stat file_ {};
  std::string path_, name_, shown_, refusal_, failure_;
  friend class PathWalk;
};

// Walks the absolute path `path` by `rules`.
WalkedPath walkPath(const std::string& path, const WalkRules& rules);

}  // namespace platform
