#pragma once
// SQLite's own file layer, except that it takes an absolute name as it is
// given: for files named through the descriptor of a folder that was
// checked (PrivateFolder::reach, /proc/self/fd/N/name). SQLite's own layer
// would resolve that link to the folder's path and open the files by that
// path again. A database's companions are named by its name with a suffix,
// so through this layer they lie in the checked folder too.

#include <string>

#include "platform/user_folders.h"

namespace platform {

// The layer's name for sqlite3_open_v2, registered on first use; null when
// SQLite has no file layer to build it on. Not thread-safe on first use.
const char* folderVfs();

// Empty when the names folder.reach() makes lead to the folder; else why
// not (see withoutProc).
std::string whyNotReached(const PrivateFolder& folder);

// Whether /proc/self/fd/<fd> leads to the file open as `fd`; when not, errno
// says why (0: it leads to another file).
bool reachedThroughProc(int fd);

// "/proc is not mounted, and the files are opened through /proc/self/fd"
// when that is why /proc/self/fd/<fd> does not lead to the file open as
// `fd`: every name through it is missing then, although the files are
// there. Else empty.
std::string withoutProc(int fd);

}  // namespace platform
