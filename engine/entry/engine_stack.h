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

// Whether a limit counts the address space a stack reserves without
// committing it: the address space (RLIMIT_AS), the data segment
// (RLIMIT_DATA, which counts private writable mappings), or the system's
// strict accounting of commitments. Only then does the size of the
// reservation matter.
bool ReservationCounted();

// The stack a tree of so many levels needs, with the frames around it.
std::size_t EngineStackBytes(int levels);

// Runs work on the stack that a tree of so many levels needs, with the
// nesting limit set to them and to where the stack lies (SetNestingLimit).
// The stack's size depends on the levels alone, never on the room left in
// the address space, so more room never refuses what less room formatted.
// Answers as platform::runOnStack.
std::string RunOnEngineStack(int levels, const std::function<void()>& work);

// The levels of the next try after a tree deeper than a stack for tried
// levels could hold, of which the walk reached `reached`: at least four
// times as many, at most `most`.
int LevelsForAnotherTry(int tried, int reached, int most);

}  // namespace engine
