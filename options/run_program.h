#pragma once
// Running a helper program (the mail program, the clipboard keeper) and
// waiting for its verdict: directly, with an argument list, never through a
// shell.

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace options {

struct RunOptions {
  // Handed to the program on its standard input; without it, the input is
  // empty.
  std::optional<std::string> input;
  // Standard error goes to /dev/null too, as standard output always does.
  bool quiet = false;
  // Called now and then while the program runs, so a window can take its
  // input; once it says false, the wait is given up.
  std::function<bool()> keepWaiting;
};

// What runProgram gives when keepWaiting gave up: the program runs on, and
// is reaped in the background when it ends.
inline constexpr int kStillRunning = -2;

// Runs the program at `path` with `args` (argv[1] onwards) in a session of
// its own, with no file of ours open but standard error, and waits for it to
// end. Its exit status, -1 when it could not be started or did not exit
// normally, or kStillRunning when the wait was given up. A process it leaves
// running in the background holds nothing of ours open.
int runProgram(const std::string& path, const std::vector<std::string>& args, const RunOptions& options = {});

}  // namespace options
