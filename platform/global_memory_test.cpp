#include "platform/global_memory.h"

#include <gtest/gtest.h>

namespace m = platform::memory;

TEST(GlobalMemoryTest, ZeroInitialisedLockableBlocks) {
  auto h = m::globalAlloc(m::GMEM_MOVEABLE | m::GMEM_ZEROINIT, 64);
  ASSERT_TRUE(h);
  auto* p = static_cast<unsigned char*>(m::globalLock(h));
  ASSERT_TRUE(p);
  for (int i = 0; i < 64; ++i) EXPECT_EQ(p[i], 0);
  EXPECT_FALSE(m::globalUnlock(h));
  EXPECT_EQ(m::globalFree(h), nullptr);
}

TEST(GlobalMemoryTest, TheNthAllocationCanBeMadeToFail) {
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
