#include "engine/entry/engine_stack.h"

#include <sys/resource.h>

#include <algorithm>

#include "engine/tree/construct.h"
#include "platform/own_stack.h"

namespace engine {

int NestingLevelsFor(std::size_t sourceBytes) {
  // The few levels the end of the input may still open.
  constexpr std::size_t kSlack = 16;
  return static_cast<int>(std::min<std::size_t>(sourceBytes + kSlack, kMaxNestingDepth));
}

bool AddressSpaceLimited() {
  rlimit limit{};
  return ::getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur != RLIM_INFINITY;
}

std::size_t EngineStackBytes(int levels) {
  return static_cast<std::size_t>(std::max(levels, 0)) * kStackBytesPerLevel + kStackBytesAroundTree;
}

std::string RunOnStack(std::size_t stackBytes, const std::function<void()>& work) {
  return platform::runOnStack(stackBytes, work);
}

std::string RunOnEngineStack(int levels, const std::function<void()>& work) {
  const std::size_t bytes = EngineStackBytes(levels);
  std::string failed;
  try {
    failed = RunOnStack(bytes, [&] {
      // This frame is at the top of the stack.
      SetNestingLimit(levels, __builtin_frame_address(0), bytes);
      work();
    });
  } catch (...) {
    SetNestingLimit(kMaxNestingDepth);
    throw;
  }
  SetNestingLimit(kMaxNestingDepth);
  return failed;
}

}  // namespace engine
