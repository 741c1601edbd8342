#include "engine/lexer/token_pool.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <new>

namespace engine::token_pool {

FreeSlot* gFreeLists[kLargest / kGrain + 1];
Bump gBumps[kLargest / kGrain + 1];
std::size_t gLive = 0;
int gCalls = 0;

namespace {

// Chunks grow from the first to the largest size, so a small source costs
// little and a large one few chunks.
constexpr std::size_t kFirstChunkBytes = 64 * 1024;
constexpr std::size_t kLargestChunkBytes = 1024 * 1024;

struct Chunk {
  Chunk* next;
  std::size_t bytes;
};

Chunk* gChunks = nullptr;
std::size_t gChunkBytes[kLargest / kGrain + 1];

constexpr std::size_t Rounded(std::size_t size) { return (size + kGrain - 1) & ~(kGrain - 1); }

}  // namespace

void ReleaseAll() noexcept {
  while (gChunks) {
    Chunk* next = gChunks->next;
    ::munmap(gChunks, gChunks->bytes);
    gChunks = next;
  }
  for (FreeSlot*& head : gFreeLists) head = nullptr;
  for (Bump& b : gBumps) b = Bump{};
  for (std::size_t& bytes : gChunkBytes) bytes = 0;
}

#ifdef QM_TOKEN_POOL_OFF

void* AllocateSlow(std::size_t size) {
  void* block = ::operator new(size);
  ++gLive;
  return block;
}

void ReleaseSlow(void* block, std::size_t) noexcept {
  if (!block) return;
  ::operator delete(block);
  --gLive;
}

#else

// The free list is empty (or the block is large): carve a new slot.
void* AllocateSlow(std::size_t size) {
  if (size > kLargest) {
    void* block = ::operator new(size);
    ++gLive;
    return block;
  }
  size = Rounded(size);
  Bump& b = gBumps[size / kGrain];
  if (static_cast<std::size_t>(b.limit - b.next) < size) {
    std::size_t& bytes = gChunkBytes[size / kGrain];
    bytes = bytes == 0 ? kFirstChunkBytes : std::min(bytes * 2, kLargestChunkBytes);
    // Populated at once: one call maps the pages instead of a fault each.
    void* memory = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
    if (memory == MAP_FAILED) throw std::bad_alloc();
    auto* chunk = static_cast<Chunk*>(memory);
    chunk->next = gChunks;
    chunk->bytes = bytes;
    gChunks = chunk;
    b.next = reinterpret_cast<char*>(chunk) + Rounded(sizeof(Chunk));
    b.limit = reinterpret_cast<char*>(chunk) + bytes;
  }
  void* block = b.next;
  b.next += size;
  ++gLive;
  return block;
}

// A large block.
void ReleaseSlow(void* block, std::size_t) noexcept {
  if (!block) return;
  ::operator delete(block);
  if (--gLive == 0 && gCalls == 0) ReleaseAll();
}

#endif

void BeginCall() { ++gCalls; }

void EndCall() {
  if (--gCalls == 0 && gLive == 0) ReleaseAll();
}

}  // namespace engine::token_pool
