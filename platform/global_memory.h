#pragma once
// Moveable global memory, as the engine's buffers use it. Tests can make the
// n-th following allocation fail.

#include <cstddef>

namespace platform::memory {

enum : unsigned { GMEM_FIXED = 0x0, GMEM_MOVEABLE = 0x2, GMEM_ZEROINIT = 0x40 };

struct Block;
using Handle = Block*;

Handle globalAlloc(unsigned flags, std::size_t bytes);
void* globalLock(Handle block);
bool globalUnlock(Handle block);
Handle globalFree(Handle block);  // null on success, as the original

// The n-th allocation from now (1 = the next one) fails; 0 turns failing off.
void failAllocation(int nth);

}  // namespace platform::memory
