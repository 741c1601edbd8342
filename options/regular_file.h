#pragma once
// Opening a file for reading that must be a regular file. The open itself
// never waits: a FIFO would block until a writer came, and a device may
// block too, so both are refused after a non-blocking open.

#include <string>

namespace options {

// A descriptor open for reading (close-on-exec, blocking reads), or -1 with
// `reason` set: the system's words ("No such file or directory", "Is a
// directory") or "it is not a regular file", and errno (EINVAL for a file
// that is not a regular one).
int openRegularFile(const std::string& path, std::string& reason);

}  // namespace options
