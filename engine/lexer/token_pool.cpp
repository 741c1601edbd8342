#include "engine/lexer/token_pool.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <new>

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

namespace engine::token_pool {

State gState{};

namespace {

// The arena is address space reserved a region at a time and made usable
// from its start in steps: doubling from the first step, so a small source
// costs little. Each region is one huge page, starts on a huge page boundary
// and asks for a transparent huge page, so a large source is backed by few
// pages, each mapped and cleared at once, instead of thousands of small ones
// (where the system has none to give, small pages serve). The arena reserves
// at most a region more than it uses, and what it reserves depends on the
// source alone, never on the room left in a limited address space: more
// room never refuses what less room formatted.
constexpr std::size_t kFirstStep = 64 * 1024;
constexpr std::size_t kHugePage = 2 * 1024 * 1024;
constexpr std::size_t kRegionBytes = kHugePage;

// At the start of every region.
struct Region {
  Region* previous;
  void* mapping;  // as mapped, for unmapping
  std::size_t mappingBytes;
  char* base;
  char* reservedEnd;
};

Region* gRegion = nullptr;

#ifndef QM_TOKEN_POOL_OFF

constexpr std::size_t Rounded(std::size_t size) { return (size + kGrain - 1) & ~(kGrain - 1); }

// Makes [gState.limit, end) of the current region usable; populated at
// once, so one call maps the pages instead of a fault each (kernels without
// that fault them in as they are used).
void Commit(char* end) {
  std::size_t bytes = static_cast<std::size_t>(end - gState.limit);
  if (::mprotect(gState.limit, bytes, PROT_READ | PROT_WRITE) != 0) throw std::bad_alloc();
  ::madvise(gState.limit, bytes, MADV_POPULATE_WRITE);
  gState.limit = end;
}

// Reserves a new region for at least `need` more bytes.
void NewRegion(std::size_t need) {
  const std::size_t bytes =
      std::max(kRegionBytes, (Rounded(sizeof(Region)) + need + kHugePage - 1) & ~(kHugePage - 1));
  constexpr int kFlags = MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE;
  char* base = nullptr;
  // Below the last region, where the system maps next, a region lies on a
  // huge page boundary without asking for more than it keeps: the moment
  // the arena grows is when a limited address space is fullest.
  if (gRegion && reinterpret_cast<std::uintptr_t>(gRegion->base) > bytes) {
    void* below = ::mmap(gRegion->base - bytes, bytes, PROT_NONE, kFlags, -1, 0);
    if (below == MAP_FAILED) throw std::bad_alloc();
    if ((reinterpret_cast<std::uintptr_t>(below) & (kHugePage - 1)) == 0)
      base = static_cast<char*>(below);
    else
      ::munmap(below, bytes);
  }
  if (!base) {
    void* mapping = ::mmap(nullptr, bytes + kHugePage, PROT_NONE, kFlags, -1, 0);
    if (mapping == MAP_FAILED) throw std::bad_alloc();
    // Only the aligned part is kept: the rest would count against a limit.
    auto address = reinterpret_cast<std::uintptr_t>(mapping);
    base = reinterpret_cast<char*>((address + kHugePage - 1) & ~(kHugePage - 1));
    const std::size_t head = static_cast<std::size_t>(base - static_cast<char*>(mapping));
    if (head) ::munmap(mapping, head);
    if (kHugePage - head) ::munmap(base + bytes, kHugePage - head);
  }
  ::madvise(base, bytes, MADV_HUGEPAGE);
  gState.next = gState.limit = base;
  // A region after the first serves a source already known to be large.
  const std::size_t firstStep = gRegion ? kHugePage : kFirstStep;
  try {
    Commit(base + std::min(std::max(firstStep, Rounded(sizeof(Region)) + need), bytes));
  } catch (...) {
    ::munmap(base, bytes);
    throw;
  }
  auto* region = reinterpret_cast<Region*>(base);
  *region = Region{gRegion, base, bytes, base, base + bytes};
  gRegion = region;
  gState.next = base + Rounded(sizeof(Region));
}

// Room for at least size more bytes after gState.next.
void Grow(std::size_t size) {
  if (!gRegion || static_cast<std::size_t>(gRegion->reservedEnd - gState.next) < size) {
    NewRegion(size);
    return;
  }
  char* const base = gRegion->base;
  const std::size_t committed = static_cast<std::size_t>(gState.limit - base);
  const std::size_t reserved = static_cast<std::size_t>(gRegion->reservedEnd - base);
  Commit(base + std::min(committed < kHugePage ? committed * 2 : committed + kHugePage, reserved));
}

#endif

}  // namespace

void ReleaseAll() noexcept {
  while (gRegion) {
    Region region = *gRegion;
    ::munmap(region.mapping, region.mappingBytes);
    gRegion = region.previous;
  }
  gState.next = gState.limit = nullptr;
  for (FreeSlot*& head : gState.freeLists) head = nullptr;
}

#ifdef QM_TOKEN_POOL_OFF

void* AllocateSlow(std::size_t size) {
  void* block = ::operator new(size);
  ++gState.live;
  return block;
}

void ReleaseSlow(void* block, std::size_t) noexcept {
  if (!block) return;
  ::operator delete(block);
  --gState.live;
}

#else

// The free list is empty and the arena's usable part used up (or the block
// is large).
void* AllocateSlow(std::size_t size) {
  if (size > kLargest) {
    void* block = ::operator new(size);
    ++gState.live;
    return block;
  }
  size = Rounded(size);
  if (static_cast<std::size_t>(gState.limit - gState.next) < size) Grow(size);
  void* block = gState.next;
  gState.next += size;
  ++gState.live;
  return block;
}

// A large block.
void ReleaseSlow(void* block, std::size_t) noexcept {
  if (!block) return;
  ::operator delete(block);
  if (--gState.live == 0 && gState.calls == 0) ReleaseAll();
}

#endif

void BeginCall() { ++gState.calls; }

void EndCall() {
  if (--gState.calls == 0 && gState.live == 0) ReleaseAll();
}

}  // namespace engine::token_pool
