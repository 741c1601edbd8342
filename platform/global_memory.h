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

// Asks for huge pages under the whole 2 MB pages of a large region the
// caller owns (a buffer about to hold a whole source text): filling it then
// takes a few page faults instead of one for every 4 KB. Smaller regions
// are left alone.
void adviseHugePages(void* data, std::size_t bytes);

}  // namespace platform::memory
