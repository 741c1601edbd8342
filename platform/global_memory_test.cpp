/*
 * Checks through the public functions that blocks are zeroed, writable and lockable, and that a
 * chosen allocation fails.
 */
#include "platform/global_memory.h"

#include <gtest/gtest.h>

namespace m = platform::memory;

TEST(GlobalMemoryTest, ZeroInitialisedLockableBlocks) {
  // Small blocks come from the heap, a source-sized one is mapped on its own.
  for (std::size_t bytes : {std::size_t{64}, std::size_t{9} << 20}) {
    auto h = m::globalAlloc(m::GMEM_MOVEABLE | m::GMEM_ZEROINIT, bytes);
    ASSERT_TRUE(h);
    auto* p = static_cast<unsigned char*>(m::globalLock(h));
    ASSERT_TRUE(p);
    // A step just under 4096 touches every 4 KB page without testing each byte.
    for (std::size_t i = 0; i < bytes; i += 4093) EXPECT_EQ(p[i], 0) << i;
    EXPECT_EQ(p[bytes - 1], 0);
    p[bytes - 1] = 1;  // writable to the end
    // One lock was taken, so the count falls to 0 and false means unlocked, not failed.
    EXPECT_FALSE(m::globalUnlock(h));
    EXPECT_EQ(m::globalFree(h), nullptr);
  }
}

TEST(GlobalMemoryTest, TheNthAllocationCanBeMadeToFail) {
  // The countdown goes from 2 to 1 on the first call and from 1 to 0 on the second, which fails;
  // the third finds it off.
  m::failAllocation(2);
  auto first = m::globalAlloc(m::GMEM_MOVEABLE, 8);
  auto second = m::globalAlloc(m::GMEM_MOVEABLE, 8);
  auto third = m::globalAlloc(m::GMEM_MOVEABLE, 8);
  EXPECT_TRUE(first);
  EXPECT_FALSE(second);
  EXPECT_TRUE(third);
  m::globalFree(first);
  m::globalFree(third);
}
