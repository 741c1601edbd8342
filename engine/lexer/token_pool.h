#pragma once
// Storage for tokens and constructs. A call makes a token for every few
// source bytes, so they are carved one after the other from one arena, with
// a free list per size for reuse, instead of one heap block each: no
// per-block overhead, no locking, and a tree laid out in the order it is
// parsed, written and destroyed. The arena stays while a tokenizer lives;
// once none lives and the last block is destroyed it goes back to the system,
// so nothing outlives the call. One call runs at a time, like the rest of
// the engine. Sanitizer builds use the heap directly, so they still catch a
// token used after its destruction.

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

// The pool's state, in one place so one address reaches all of it; only
// the functions below touch it.
struct State {
  FreeSlot* freeLists[kLargest / kGrain + 1];
  char* next;   // where the next fresh slot is carved from
  char* limit;  // end of the arena's usable part
  std::size_t live;
  int calls;
};
extern State gState;

void* AllocateSlow(std::size_t size);
void ReleaseSlow(void* block, std::size_t size) noexcept;
// Gives the whole arena back to the system.
void ReleaseAll() noexcept;

inline void* Allocate(std::size_t size) {
#ifndef QM_TOKEN_POOL_OFF
  if (size <= kLargest) {
    std::size_t index = (size + kGrain - 1) / kGrain;
    FreeSlot*& head = gState.freeLists[index];
    if (FreeSlot* slot = head) {
      head = slot->next;
      ++gState.live;
      return slot;
    }
    std::size_t rounded = index * kGrain;
    if (static_cast<std::size_t>(gState.limit - gState.next) >= rounded) {
      void* block = gState.next;
      gState.next += rounded;
      ++gState.live;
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
    FreeSlot*& head = gState.freeLists[(size + kGrain - 1) / kGrain];
    slot->next = head;
    head = slot;
    if (--gState.live == 0 && gState.calls == 0) ReleaseAll();
    return;
  }
#endif
  ReleaseSlow(block, size);
}

// A tokenizer's life: the arena is kept from Begin to End.
void BeginCall();
void EndCall();

// Blocks alive now (for tests).
inline std::size_t LiveCount() { return gState.live; }

}  // namespace engine::token_pool
