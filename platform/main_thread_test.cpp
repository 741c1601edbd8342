/*
 * Checks the order of tasks, the thread they run on, withdrawal by owner and waking from a wait.
 * Addresses of local variables serve as owners.
 */
#include "platform/main_thread.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace mt = platform::main_thread;

namespace {

TEST(MainThreadTest, RunsPostedTasksOnTheCallingThreadInOrder) {
  std::vector<int> ran;
  std::thread::id where;
  int owner = 0;
  std::thread poster([&] {
    mt::post(&owner, [&] { ran.push_back(1); where = std::this_thread::get_id(); });
    mt::post(&owner, [&] { ran.push_back(2); });
  });
  poster.join();
  // The poster has finished, so an empty list shows that posting alone runs nothing.
  EXPECT_EQ(ran.size(), 0u);
  EXPECT_EQ(mt::runPending(), 2u);
  EXPECT_EQ(ran, (std::vector<int>{1, 2}));
  EXPECT_EQ(where, std::this_thread::get_id());
  EXPECT_EQ(mt::runPending(), 0u);
}

TEST(MainThreadTest, DiscardDropsOnlyTheOwnersTasks) {
  int a = 0, b = 0, ranA = 0, ranB = 0;
  mt::post(&a, [&] { ++ranA; });
  mt::post(&b, [&] { ++ranB; });
  mt::discard(&a);
  EXPECT_EQ(mt::runPending(), 1u);
  EXPECT_EQ(ranA, 0);
  EXPECT_EQ(ranB, 1);
}

TEST(MainThreadTest, WaitAndRunWakesForATaskFromAnotherThread) {
  int owner = 0, ran = 0;
  std::thread poster([&] { mt::post(&owner, [&] { ++ran; }); });
  std::size_t n = 0;
  // A wait may time out before the poster gets going, so it is repeated, for about 10 seconds at
  // most, until something ran.
  for (int i = 0; i < 100 && n == 0; ++i) n = mt::waitAndRun(std::chrono::milliseconds(100));
  poster.join();
  EXPECT_EQ(n, 1u);
  EXPECT_EQ(ran, 1);
}

}  // namespace
