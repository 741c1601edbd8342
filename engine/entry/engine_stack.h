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

// Whether the process's address space is limited (RLIMIT_AS): only then
// does the size of a stack that is reserved without being committed matter.
bool AddressSpaceLimited();

// The stack a tree of so many levels needs, with the frames around it.
std::size_t EngineStackBytes(int levels);

// Runs work on a stack of the given size (platform/own_stack.h).
std::string RunOnStack(std::size_t stackBytes, const std::function<void()>& work);

// Runs work on the stack that a tree of so many levels needs, with the
// nesting limit set to them and to where the stack lies (SetNestingLimit).
// The stack's size depends on the levels alone, never on the room left in
// the address space, so more room never refuses what less room formatted.
// Answers as RunOnStack.
std::string RunOnEngineStack(int levels, const std::function<void()>& work);

}  // namespace engine
