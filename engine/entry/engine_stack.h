#pragma once
// The engine walks its construct trees by recursion, a few frames for every
// level of nesting, so a call runs on a thread of its own whose stack is
// sized for the deepest tree the parse admits.

#include <cstddef>
#include <functional>

namespace engine {

// Runs work on a thread with a stack of the given size and waits for it;
// work must not throw. Answers false, without running work, when no such
// thread can be had.
bool RunOnStack(std::size_t stackBytes, const std::function<void()>& work);

// The same with the stack that a tree nested as deep as the parse allows
// needs (kMaxNestingDepth levels).
bool RunOnEngineStack(const std::function<void()>& work);

}  // namespace engine
