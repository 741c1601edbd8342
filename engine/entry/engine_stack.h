#pragma once
// The engine walks its construct trees by recursion, a few frames for every
// level of nesting, so a call runs on a stack of its own sized for the
// deepest tree its source can make.

#include <cstddef>
#include <functional>
#include <string>

namespace engine {

// The nesting levels a source of so many bytes can reach, at most
// kMaxNestingDepth: a level takes at least one byte of source of its own.
int NestingLevelsFor(std::size_t sourceBytes);

// The stack a tree of so many levels needs, with the frames around it.
std::size_t EngineStackBytes(int levels);

// platform::runOnStack (platform/own_stack.h).
std::string RunOnStack(std::size_t stackBytes, const std::function<void()>& work, bool* noRoom = nullptr);

struct EngineStackRun {
  // Why work did not run; empty when it ran.
  std::string failed;
  // Why the stack holds fewer levels than asked for; empty when it holds
  // them all.
  std::string shortened;
};

// Runs work on the stack that a tree of so many levels needs, with the
// nesting limit set to them and to where the stack lies. Where the address
// space is short, on a stack for half as many levels, and so on: a source
// nested less deeply still formats, and one past the nesting limit is still
// told as such (SetNestingLimit).
EngineStackRun RunOnEngineStack(int levels, const std::function<void()>& work);

}  // namespace engine
