#pragma once
// Running work on a stack of its own, on the calling thread: for work whose
// depth the process's stack (`ulimit -s`, a thread's stack) may not hold.

#include <cstddef>
#include <functional>
#include <string>

namespace platform {

// Runs work on a stack of the given size (reserved, not committed, with a
// guard area below it), on the calling thread; an exception work throws is
// thrown again here. Answers an empty text, or, without running work, why no
// such stack could be had (the step that failed and the system's reason).
// Of the caller's stack it takes a few hundred bytes, so a caller with little
// room left (a small `ulimit -s`) can still switch.
std::string runOnStack(std::size_t stackBytes, const std::function<void()>& work);

}  // namespace platform
