#include "platform/own_stack.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>

namespace {

// The host's thread does the work: nothing can refuse to start it, and it
// stays on the processors the host allowed it, all of them.
TEST(OwnStack, WorkRunsOnTheCallersThreadWithItsProcessors) {
  cpu_set_t allowed;
  ASSERT_EQ(::sched_getaffinity(0, sizeof allowed, &allowed), 0);
  cpu_set_t two;
  CPU_ZERO(&two);
  for (int cpu = 0; cpu < CPU_SETSIZE && CPU_COUNT(&two) < 2; ++cpu)
    if (CPU_ISSET(cpu, &allowed)) CPU_SET(cpu, &two);
  if (CPU_COUNT(&two) < 2) GTEST_SKIP() << "one processor only";
  ASSERT_EQ(::pthread_setaffinity_np(::pthread_self(), sizeof two, &two), 0);
  const pthread_t caller = ::pthread_self();
  bool here = false;
  cpu_set_t during;
  CPU_ZERO(&during);
  EXPECT_EQ(platform::runOnStack(1 << 20, [&] {
              here = ::pthread_equal(::pthread_self(), caller);
              ::sched_getaffinity(0, sizeof during, &during);
            }),
            "");
  ::pthread_setaffinity_np(::pthread_self(), sizeof allowed, &allowed);
  EXPECT_TRUE(here);
  EXPECT_TRUE(CPU_EQUAL(&during, &two)) << CPU_COUNT(&during) << " processors allowed instead of 2";
}

// Deeper than the caller's own stack of 256 KB goes.
TEST(OwnStack, WorkRunsOnTheStackItAskedFor) {
  struct Deep {
    static int Down(int levels) {
      volatile char frame[1024];
      frame[0] = static_cast<char>(levels);
      return levels == 0 ? frame[0] : Down(levels - 1) + frame[0];
    }
  };
  pthread_attr_t attr;
  ASSERT_EQ(::pthread_attr_init(&attr), 0);
  ASSERT_EQ(::pthread_attr_setstacksize(&attr, 256 << 10), 0);
  std::string why = "not run";
  auto run = [](void* result) -> void* {
    *static_cast<std::string*>(result) = platform::runOnStack(8 << 20, [] { Deep::Down(4000); });
    return nullptr;
  };
  pthread_t thread;
  ASSERT_EQ(::pthread_create(&thread, &attr, run, &why), 0);
  ::pthread_join(thread, nullptr);
  ::pthread_attr_destroy(&attr);
  EXPECT_EQ(why, "");
}

// A small stack limit leaves the caller little room before the switch: what
// it keeps, the contexts of both stacks among it, lies elsewhere. The room
// below the caller is marked, and the work, on its own stack, counts what
// the way to it overwrote.
#if !defined(__SANITIZE_ADDRESS__)
constexpr std::size_t kMarked = 8192;
constexpr char kMark = 0x5a;
std::uintptr_t marked = 0;

[[gnu::noinline]] void Mark() {
  volatile char room[kMarked];
  for (std::size_t i = 0; i < kMarked; ++i) room[i] = kMark;
  marked = reinterpret_cast<std::uintptr_t>(room);
}

[[gnu::noinline]] std::size_t Taken() {
  std::size_t taken = 0;
  EXPECT_EQ(platform::runOnStack(1 << 20, [&] {
              std::size_t untouched = 0;
              auto* room = reinterpret_cast<const volatile char*>(marked);
              if (room == nullptr) return;
              while (untouched < kMarked && room[untouched] == kMark) ++untouched;
              taken = kMarked - untouched;
            }),
            "");
  return taken;
}

TEST(OwnStack, TheSwitchTakesLittleOfTheCallersStack) {
  // Once before: the first call of a lazily bound function takes the
  // binding's frames as well.
  Taken();
  Mark();
  EXPECT_LT(Taken(), 1024u) << "bytes of the caller's stack taken on the way to the stack of its own";
}
#endif

TEST(OwnStack, AnExceptionOfTheWorkIsThrownOnTheCallersThread) {
  EXPECT_THROW(platform::runOnStack(1 << 20, [] { throw std::runtime_error("from the worker"); }), std::runtime_error);
  try {
    platform::runOnStack(1 << 20, [] { throw 42; });
    ADD_FAILURE() << "nothing was thrown";
  } catch (int thrown) {
    EXPECT_EQ(thrown, 42);
  }
}

TEST(OwnStack, AStackThatCannotBeHadIsNamedWithTheReason) {
  bool ran = false;
  std::string why = platform::runOnStack(std::numeric_limits<std::size_t>::max() / 4, [&] { ran = true; });
  EXPECT_FALSE(ran);
  EXPECT_EQ(why.rfind("cannot reserve ", 0), 0u) << why;
  EXPECT_NE(why.find(" MB for a stack: " + std::string(std::strerror(ENOMEM))), std::string::npos) << why;
}

}  // namespace
