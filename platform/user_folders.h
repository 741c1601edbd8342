#pragma once
// Where the user's settings and state live, by the XDG base-directory rules:
// XDG_CONFIG_HOME / XDG_STATE_HOME when they hold an absolute path, else
// below HOME when it holds one, else below the home folder of the user's
// entry in the user database. Never a guess such as /tmp: with none of these
// the folder is unknown, and why is said.

#include <string>

namespace platform {

struct UserFolder {
  std::string path;   // empty when no folder can be found
  std::string error;  // why not, when path is empty
};

// $XDG_CONFIG_HOME, else <home>/.config.
UserFolder configFolder();
// $XDG_STATE_HOME, else <home>/.local/state.
UserFolder stateFolder();

// A folder that may hold the user's private files, open for reaching the
// files in it: whatever is renamed or relinked after it was checked, what
// is opened through it lies in exactly the folder that was checked.
//
// The path is walked from the root one name at a time, never letting the
// system follow a link: a link on the way is followed by the walk itself,
// and only when no user other than the running one or the superuser can
// replace it (it belongs to one of them, in a folder no other user may
// change). Every folder the walk looks a name up in belongs to the running
// user or the superuser, and may be written by every user only with the
// sticky bit. The folder itself belongs to the running user or the
// superuser, and neither its group nor others may write it. A missing
// folder is made (0700) only once the folder it goes in has passed.
class PrivateFolder {
 public:
  // The folder `path` (absolute), made with the missing ones above it when
  // `make`.
  static PrivateFolder open(const std::string& path, bool make);
  // The folder holding the file `path`, as open() does; a link at the
  // file's name is followed as a link on the way is, and its target's
  // folder is the one checked and opened (name() is the target's name).
  static PrivateFolder holding(const std::string& path, bool make);

  PrivateFolder() = default;
  PrivateFolder(PrivateFolder&& other) noexcept;
  PrivateFolder& operator=(PrivateFolder&& other) noexcept;
  ~PrivateFolder();

  bool ok() const { return fd_ >= 0; }
  // A descriptor of the folder (O_PATH, close-on-exec) for the *at calls;
  // -1 when not ok().
  int fd() const { return fd_; }
  // The folder's path as the walk found it.
  const std::string& path() const { return path_; }
  // The file's name in it (holding() alone).
  const std::string& name() const { return name_; }
  // A path that reaches `name` in this folder through its descriptor, for
  // calls that take a path: valid while this object lives.
  std::string reach(const std::string& name) const;

  // Not ok(): why another user may change the folder, naming it; empty
  // when the folder could not be reached or made for another reason.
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
  std::string path_, name_, refusal_, failure_;
  friend class FolderWalk;
};

// Empty when the folder may hold the user's private files (see
// PrivateFolder), or is not there; else why not, naming the folder.
std::string notPrivate(const std::string& folder);

// Both: empty when the folder is there, or made, and private, else why not.
std::string makePrivateFolder(const std::string& folder);

}  // namespace platform
