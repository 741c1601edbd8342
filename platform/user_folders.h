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

// Makes `folder` and the missing folders above it, the new ones private to
// the user (0700). 0, else errno with `failed` naming the folder that could
// not be made.
int makeFolders(const std::string& folder, std::string& failed);

// Empty when the folder may hold the user's private files, or is not there:
// it belongs to the running user or the superuser, and neither its group
// nor others may write it; no other user may put another folder in its
// place (each folder above belongs to the user or the superuser, and one
// that every user may write has the sticky bit). Else why not, naming the
// folder.
std::string notPrivate(const std::string& folder);

// Both: empty when the folder is there and private, else why not.
std::string makePrivateFolder(const std::string& folder);

}  // namespace platform
