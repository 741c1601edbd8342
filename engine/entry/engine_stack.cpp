#include "engine/entry/engine_stack.h"

#include <sys/resource.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "engine/tree/construct.h"
#include "platform/own_stack.h"

namespace engine {

int NestingLevelsFor(std::size_t sourceBytes) {
  // The few levels the end of the input may still open.
  constexpr std::size_t kLevelsAtTheEnd = 16;
  return static_cast<int>(std::min<std::size_t>(sourceBytes + kLevelsAtTheEnd, kMaxNestingDepth));
}

namespace {

bool Limited(int resource) {
  rlimit limit{};
  return ::getrlimit(resource, &limit) != 0 || limit.rlim_cur != RLIM_INFINITY;
}

// Mode 2 of the kernel's overcommit handling counts every private writable
// mapping against the commit limit when it is made, reserved or not.
bool StrictCommitAccounting() {
  std::FILE* file = std::fopen("/proc/sys/vm/overcommit_memory", "re");
  if (!file) return false;
  const int mode = std::fgetc(file);
  std::fclose(file);
  return mode == '2';
}

}  // namespace

bool ReservationCounted() { return Limited(RLIMIT_AS) || Limited(RLIMIT_DATA) || StrictCommitAccounting(); }

std::size_t EngineStackBytes(int levels) {
  return static_cast<std::size_t>(std::max(levels, 0)) * kStackBytesPerLevel + kStackBytesAroundTree;
}

std::string RunOnEngineStack(int levels, const std::function<void()>& work) {
  const std::size_t bytes = EngineStackBytes(levels);
  std::string failed;
  try {
    failed = platform::runOnStack(bytes, [&] {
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

int LevelsForAnotherTry(int tried, int reached, int most) {
  const std::int64_t next = std::max<std::int64_t>(4 * std::int64_t{std::max(tried, 1)}, 2 * std::int64_t{reached});
  return static_cast<int>(std::min<std::int64_t>(next, most));
}

}  // namespace engine
