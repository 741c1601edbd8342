#include "engine/entry/engine_stack.h"

#include <algorithm>

#include "engine/tree/construct.h"
#include "platform/own_stack.h"

namespace engine {

int NestingLevelsFor(std::size_t sourceBytes) {
  // The few levels the end of the input may still open.
  constexpr std::size_t kSlack = 16;
  return static_cast<int>(std::min<std::size_t>(sourceBytes + kSlack, kMaxNestingDepth));
}

std::size_t EngineStackBytes(int levels) {
  return static_cast<std::size_t>(std::max(levels, 0)) * kStackBytesPerLevel + kStackBytesAroundTree;
}

std::string RunOnStack(std::size_t stackBytes, const std::function<void()>& work, bool* noRoom) {
  return platform::runOnStack(stackBytes, work, noRoom);
}

EngineStackRun RunOnEngineStack(int levels, const std::function<void()>& work) {
  // Below this a stack is hardly smaller: the frames around the tree remain.
  constexpr int kFewestLevels = 64;
  EngineStackRun run;
  for (;;) {
    const std::size_t bytes = EngineStackBytes(levels);
    bool noRoom = false;
    try {
      run.failed = RunOnStack(
          bytes,
          [&] {
            // This frame is at the top of the stack.
            SetNestingLimit(levels, __builtin_frame_address(0), bytes);
            work();
          },
          &noRoom);
    } catch (...) {
      SetNestingLimit(kMaxNestingDepth);
      throw;
    }
    if (!noRoom || levels <= kFewestLevels) break;
    if (run.shortened.empty()) run.shortened = run.failed;
    levels /= 2;
  }
  SetNestingLimit(kMaxNestingDepth);
  if (!run.failed.empty()) run.shortened.clear();
  return run;
}

}  // namespace engine
