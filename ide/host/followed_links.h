#pragma once
// The file a path given to idehost names, found as the system would open it
// but with every symbolic link on the way checked first, by the rule of
// platform/path_walk.h: another user's link in a folder another user may
// write (a link planted in /tmp, say) is not followed, wherever it stands in
// the path (the file's name, a folder before it, a folder before a "..", a
// link that another link leads to).

#include <string>

#include "platform/path_walk.h"

namespace idehost {

// The walk of `path` (from the working folder when it is relative) to the
// folder holding the file it names; shown() is the path to name the file by.
platform::WalkedPath walkToFile(const std::string& path);

// Opens the regular file a walk found, for reading, in the folder walked to:
// -1 with `why` (the system's words, "not a regular file" with errno EINVAL,
// or why the walk failed) unless it is the very file the walk found.
int openWalkedFile(const platform::WalkedPath& walked, std::string& why);

}  // namespace idehost
