#pragma once
// Starting another program: directly, with an argument list, never through a
// shell, and without waiting for it.

#include <string>
#include <vector>

namespace platform::process {

// Runs the program at `path` with `args` as its arguments (argv[1] onwards).
// The program runs on its own: it is started from a short-lived intermediate
// process, so it is reaped by the system and never left behind as a zombie of
// the caller. Empty when the program runs, else why it could not be started
// ("No such file or directory").
std::string start(const std::string& path, const std::vector<std::string>& args);

}  // namespace platform::process
