#pragma once
// Which symbolic links idehost follows. In a folder every user may write
// that has the sticky bit (/tmp), anyone may plant a link to a file of
// yours: such a link is followed only when it belongs to the running user
// or to the folder's owner, the rule the kernel applies with
// fs.protected_symlinks on, whatever that setting is here.

#include <sys/stat.h>

#include <string>

namespace idehost {

// Why the path may not be followed: a link on its way (its last part, a
// folder leading there, or a link inside a link's target) that the rule
// above refuses; empty when there is none. `end`, when given and the path
// names something, receives the status of what the path leads to, so that
// an open can tell it opened the file that was checked.
std::string refusedLink(const std::string& path, struct stat* end = nullptr, bool* found = nullptr);

}  // namespace idehost
