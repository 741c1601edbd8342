#include "platform/global_memory.h"

#include <sys/mman.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace platform::memory {

struct Block {
  void* data;
  std::size_t mapped;  // bytes of a block mapped on its own; 0 for the heap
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

// A block this large (a whole source text) is mapped on its own, with huge
// pages where the system has them: filling it then takes a few page faults
// instead of one for every 4 KB. Mapped memory is zero already.
constexpr std::size_t kMappedFrom = 4u << 20;

void* mapBlock(std::size_t bytes) {
  void* data = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (data == MAP_FAILED) return nullptr;
  ::madvise(data, bytes, MADV_HUGEPAGE);
  return data;
}
}  // namespace

void adviseHugePages(void* data, std::size_t bytes) {
  constexpr std::uintptr_t kHuge = 2u << 20;
  if (!data || bytes < kMappedFrom) return;
  auto begin = (reinterpret_cast<std::uintptr_t>(data) + kHuge - 1) & ~(kHuge - 1);
  auto end = (reinterpret_cast<std::uintptr_t>(data) + bytes) & ~(kHuge - 1);
  if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

void failAllocation(int nth) { gFailCountdown.store(nth > 0 ? nth : 0); }

Handle globalAlloc(unsigned flags, std::size_t bytes) {
  if (injectedFailure()) return nullptr;
  if (bytes == 0) bytes = 1;
  const std::size_t mapped = bytes >= kMappedFrom ? bytes : 0;
  void* data = mapped ? mapBlock(bytes) : (flags & GMEM_ZEROINIT) ? std::calloc(bytes, 1) : std::malloc(bytes);
  if (!data) return nullptr;
  auto* block = new (std::nothrow) Block{data, mapped, 0};
  if (!block) {
    if (mapped)
      ::munmap(data, mapped);
    else
      std::free(data);
  }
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
  if (block->mapped)
    ::munmap(block->data, block->mapped);
  else
    std::free(block->data);
  delete block;
  return nullptr;
}

}  // namespace platform::memory
