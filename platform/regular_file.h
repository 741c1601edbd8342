#pragma once
// Opening a file for reading that must be a regular file. Anything else is
// refused before it is opened: opening a FIFO waits for a writer, and opening
// a device may wait or have effects of its own. The open itself never waits,
// and the file opened is checked to be the one looked at.

#include <sys/types.h>

#include <string>

namespace platform {

// What kind of file a mode names, as a message says it: "a regular file",
// "a directory", "a symbolic link", "a FIFO", "a socket", "a device", or
// "not a regular file" for anything else.
const char* fileKind(mode_t mode);

// A descriptor open for reading (close-on-exec, blocking reads), or -1 with
// `reason` set: the system's words ("No such file or directory", "Is a
// directory") or "it is not a regular file", and errno (EINVAL for a file
// that is not a regular one, EAGAIN for a name replaced while it was opened).
int openRegularFile(const std::string& path, std::string& reason);
// The same for `path` relative to the folder open as `folder`.
int openRegularFileAt(int folder, const std::string& path, std::string& reason);

}  // namespace platform
