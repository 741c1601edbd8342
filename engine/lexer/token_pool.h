#pragma once
// Storage for tokens. A call makes a token for every few source bytes, so
// tokens come from chunks carved into fixed-size slots with a free list per
// size instead of one heap block each: no per-block overhead, no locking.
// The chunks stay while a tokenizer lives (tokens are made and destroyed all
// the time); once none lives and the last token is destroyed they all go
// back to the heap, so nothing outlives the call. One call runs at a time,
// like the rest of the engine. Sanitizer builds use the heap directly, so
// they still catch a token used after its destruction.

#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
#define QM_TOKEN_POOL_OFF 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QM_TOKEN_POOL_OFF 1
#endif
#endif

namespace engine::token_pool {

inline constexpr std::size_t kGrain = 8;
inline constexpr std::size_t kLargest = 64;  // bigger blocks come from the heap

struct FreeSlot {
  FreeSlot* next;
};

// Where the next fresh slot of a size is carved from.
struct Bump {
  char* next = nullptr;
  char* limit = nullptr;
};

// The pool's state; only the functions below touch it.
extern FreeSlot* gFreeLists[kLargest / kGrain + 1];
extern Bump gBumps[kLargest / kGrain + 1];
extern std::size_t gLive;
extern int gCalls;

void* AllocateSlow(std::size_t size);
void ReleaseSlow(void* block, std::size_t size) noexcept;
// Gives every chunk back to the heap.
void ReleaseAll() noexcept;

inline void* Allocate(std::size_t size) {
#ifndef QM_TOKEN_POOL_OFF
  if (size <= kLargest) {
    std::size_t index = (size + kGrain - 1) / kGrain;
    FreeSlot*& head = gFreeLists[index];
    if (FreeSlot* slot = head) {
      head = slot->next;
      ++gLive;
      return slot;
    }
    Bump& b = gBumps[index];
    std::size_t rounded = index * kGrain;
    if (static_cast<std::size_t>(b.limit - b.next) >= rounded) {
      void* block = b.next;
      b.next += rounded;
      ++gLive;
      return block;
    }
  }
#endif
  return AllocateSlow(size);
}

inline void Release(void* block, std::size_t size) noexcept {
#ifndef QM_TOKEN_POOL_OFF
  if (block && size <= kLargest) {
    auto* slot = static_cast<FreeSlot*>(block);
    FreeSlot*& head = gFreeLists[(size + kGrain - 1) / kGrain];
    slot->next = head;
    head = slot;
    if (--gLive == 0 && gCalls == 0) ReleaseAll();
    return;
  }
#endif
  ReleaseSlow(block, size);
}

// A tokenizer's life: the chunks are kept from Begin to End.
void BeginCall();
void EndCall();

// Tokens alive now (for tests).
inline std::size_t LiveCount() { return gLive; }

}  // namespace engine::token_pool
