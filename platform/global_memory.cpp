#include "platform/global_memory.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace platform::memory {

struct Block {
  void* data;
  int locks;
};

namespace {
std::atomic<int> gFailCountdown{0};

bool injectedFailure() {
  int n = gFailCountdown.load();
  while (n > 0) {
    if (gFailCountdown.compare_exchange_weak(n, n - 1)) return n == 1;
  }
  return false;
}
}  // namespace

void failAllocation(int nth) { gFailCountdown.store(nth > 0 ? nth : 0); }

Handle globalAlloc(unsigned flags, std::size_t bytes) {
  if (injectedFailure()) return nullptr;
  void* data = (flags & GMEM_ZEROINIT) ? std::calloc(bytes ? bytes : 1, 1) : std::malloc(bytes ? bytes : 1);
  if (!data) return nullptr;
  auto* block = new (std::nothrow) Block{data, 0};
  if (!block) std::free(data);
  return block;
}

void* globalLock(Handle block) {
  if (!block) return nullptr;
  ++block->locks;
  return block->data;
}

bool globalUnlock(Handle block) {
  if (!block || block->locks == 0) return false;
  return --block->locks > 0;
}

Handle globalFree(Handle block) {
  if (!block) return nullptr;
  std::free(block->data);
  delete block;
  return nullptr;
}

}  // namespace platform::memory
