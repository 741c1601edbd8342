#include "engine/entry/engine_stack.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <cerrno>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "engine/tree/construct.h"

namespace {

using engine::RunOnStack;

TEST(EngineStack, WorkRunsOnAThreadOfItsOwn) {
  const pthread_t caller = ::pthread_self();
  bool elsewhere = false;
  EXPECT_EQ(RunOnStack(1 << 20, [&] { elsewhere = !::pthread_equal(::pthread_self(), caller); }), "");
  EXPECT_TRUE(elsewhere);
}

TEST(EngineStack, AnExceptionOfTheWorkIsThrownOnTheCallersThread) {
  EXPECT_THROW(RunOnStack(1 << 20, [] { throw std::runtime_error("from the worker"); }), std::runtime_error);
  try {
    RunOnStack(1 << 20, [] { throw 42; });
    ADD_FAILURE() << "nothing was thrown";
  } catch (int thrown) {
    EXPECT_EQ(thrown, 42);
  }
}

TEST(EngineStack, AStackThatCannotBeHadIsNamedWithTheReason) {
  bool ran = false;
  std::string why = RunOnStack(std::numeric_limits<std::size_t>::max() / 4, [&] { ran = true; });
  EXPECT_FALSE(ran);
  EXPECT_EQ(why.rfind("cannot reserve ", 0), 0u) << why;
  EXPECT_NE(why.find(" MB for a stack: " + std::string(std::strerror(ENOMEM))), std::string::npos) << why;
}

TEST(EngineStack, TheLevelsFollowTheSourceUpToTheLimit) {
  using engine::NestingLevelsFor;
  // A level takes a byte of its own at least.
  EXPECT_GE(NestingLevelsFor(0), 1);
  EXPECT_GE(NestingLevelsFor(40), 40);
  EXPECT_LT(NestingLevelsFor(40), 100);
  EXPECT_EQ(NestingLevelsFor(10'000'000), engine::kMaxNestingDepth);
  EXPECT_LT(engine::EngineStackBytes(NestingLevelsFor(200)), engine::EngineStackBytes(engine::kMaxNestingDepth) / 10);
}

}  // namespace
