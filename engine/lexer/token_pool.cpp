#include "engine/lexer/token_pool.h"

#include <cstdlib>
#include <new>

namespace engine::token_pool {

FreeSlot* gFreeLists[kLargest / kGrain + 1];
std::size_t gLive = 0;
int gCalls = 0;

namespace {

constexpr std::size_t kChunkBytes = 64 * 1024;

struct Chunk {
  Chunk* next;
};

struct Bump {
  char* next = nullptr;
  char* limit = nullptr;
};

Bump gBumps[kLargest / kGrain + 1];
Chunk* gChunks = nullptr;

constexpr std::size_t Rounded(std::size_t size) { return (size + kGrain - 1) & ~(kGrain - 1); }

}  // namespace

void ReleaseAll() noexcept {
  while (gChunks) {
    Chunk* next = gChunks->next;
    std::free(gChunks);
    gChunks = next;
  }
  for (FreeSlot*& head : gFreeLists) head = nullptr;
  for (Bump& b : gBumps) b = Bump{};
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
    auto* chunk = static_cast<Chunk*>(std::malloc(kChunkBytes));
    if (!chunk) throw std::bad_alloc();
    chunk->next = gChunks;
    gChunks = chunk;
    b.next = reinterpret_cast<char*>(chunk) + Rounded(sizeof(Chunk));
    b.limit = reinterpret_cast<char*>(chunk) + kChunkBytes;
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
