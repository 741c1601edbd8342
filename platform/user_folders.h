#pragma once
// Where the user's settings and state live, by the XDG base-directory rules:
// XDG_CONFIG_HOME / XDG_STATE_HOME when they hold an absolute path, else
// below HOME when it holds one, else below the home folder of the user's
// entry in the user database. Never a guess such as /tmp: with none of these
// the folder is unknown, and why is said.

#include <string>
#include <utility>

#include "platform/path_walk.h"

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
// The path is walked from the root one name at a time (platform/path_walk.h),
// links followed by the walk's rule. Every folder the walk looks a name up
// in (the one holding a file's own link too) belongs to the running user or
// the superuser, and may be written by every user only with the sticky bit.
// The folder itself belongs to the running user or the superuser, and no
// other user may write it. A missing folder is made (0700) only once the
// folder it goes in has passed.
class PrivateFolder : public WalkedPath {
 public:
  // The folder `path` (absolute), made with the missing ones above it when
  // `make`.
  static PrivateFolder open(const std::string& path, bool make);
  // The folder holding the file `path`, as open() does; a link at the
  // file's name is followed as a link on the way is, and its target's
  // folder is the one checked and opened (name() is the target's name).
  static PrivateFolder holding(const std::string& path, bool make);

  PrivateFolder() = default;

 private:
  explicit PrivateFolder(WalkedPath walked) : WalkedPath(std::move(walked)) {}
};

}  // namespace platform
