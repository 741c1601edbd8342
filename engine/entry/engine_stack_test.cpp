#include "engine/entry/engine_stack.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "engine/entry/callbacks.h"
#include "engine/entry/parser.h"
#include "engine/entry/text_callbacks.h"
#include "engine/tree/construct.h"
#include "platform/message_box.h"
#include "tests/test_support.h"

namespace engine {
namespace {

TEST(EngineStack, TheLevelsFollowTheSourceUpToTheLimit) {
  // A level takes a byte of its own at least.
  EXPECT_GE(NestingLevelsFor(0), 1);
  EXPECT_GE(NestingLevelsFor(40), 40);
  EXPECT_LT(NestingLevelsFor(40), 100);
  EXPECT_EQ(NestingLevelsFor(10'000'000), kMaxNestingDepth);
  EXPECT_LT(EngineStackBytes(NestingLevelsFor(200)), EngineStackBytes(kMaxNestingDepth) / 10);
}

TEST(EngineStack, AnotherTryTakesAStackAtLeastFourTimesAsLargeUpToTheMost) {
  EXPECT_EQ(LevelsForAnotherTry(40, 50, 50000), 160);
  EXPECT_EQ(LevelsForAnotherTry(40, 300, 50000), 600);
  EXPECT_EQ(LevelsForAnotherTry(0, 0, 50000), 4);
  EXPECT_EQ(LevelsForAnotherTry(20000, 30000, 50000), 50000);
}

// A limit of the address space and one of the data segment both count the
// stack's reservation; each alone has the stack sized from the source.
TEST(EngineStack, ALimitOfTheDataSegmentCountsTheReservationAsOneOfTheAddressSpaceDoes) {
  for (int resource : {RLIMIT_AS, RLIMIT_DATA}) {
    SCOPED_TRACE(resource == RLIMIT_AS ? "RLIMIT_AS" : "RLIMIT_DATA");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      rlimit limit{};
      ::getrlimit(resource, &limit);
      limit.rlim_cur = std::min<rlim_t>(limit.rlim_max, rlim_t{4} << 30);
      ::setrlimit(resource, &limit);
      ::_exit(ReservationCounted() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the limit was not counted";
  }
}

// The output a call hands over, and what it answers.
std::string gHanded;
bool Collect(char* buffer, std::int32_t length, std::int32_t) {
  gHanded.append(buffer, static_cast<std::size_t>(length));
  return true;
}
struct Formatted {
  int result;
  std::string output;
};
// firstLevels 0: the levels the call finds itself.
Formatted Format(const std::string& source, int firstLevels) {
  testing_text::UseSource(source);
  gCallbacks.writeData = Collect;
  gHanded.clear();
  // A small output buffer hands the text over in many pieces, most of them
  // before the deep part of the source.
  Parser parser(static_cast<std::int32_t>(source.size()) + 1, 64);
  const int result = firstLevels > 0 ? parser.Run(firstLevels) : parser.Run();
  return {result, gHanded};
}

// A first stack too small for the source's nesting costs another try on a
// larger one, not a refusal: the host gets the text of a call that had the
// right stack at once, every byte of it once.
TEST(EngineStack, ATreeDeeperThanTheFirstStackHoldsIsFormattedOnALargerOne) {
  testing_support::Sandbox sandbox;
  testing_support::BoxRecorder boxes;
  std::string source = "program p;\n";
  // What the define list holds as the call starts holds for each try.
  source += "{$IFNDEF SEEN}{$DEFINE SEEN}\nconst c = 1;\n{$ELSE}\nconst = ;\n{$ENDIF}\nbegin\n";
  for (int i = 0; i < 200; ++i) source += "a := b + " + std::to_string(i) + ";\n";
  for (int depth : {1, 40, 400, 4000}) {
    SCOPED_TRACE(depth);
    std::string deep = source;
    for (int i = 0; i < depth; ++i) deep += "begin\n";
    deep += "x;\n";
    for (int i = 0; i < depth; ++i) deep += "end;\n";
    deep += "end.\n";
    const Formatted once = Format(deep, NestingLevelsFor(deep.size()));
    ASSERT_EQ(once.result, 0) << (boxes.texts().empty() ? "" : boxes.texts().back());
    for (int firstLevels : {1, 8, 100}) {
      SCOPED_TRACE(firstLevels);
      const Formatted tried = Format(deep, firstLevels);
      EXPECT_EQ(tried.result, 0) << (boxes.texts().empty() ? "" : boxes.texts().back());
      EXPECT_TRUE(tried.output == once.output) << tried.output.size() << " bytes against " << once.output.size();
    }
  }
  EXPECT_TRUE(boxes.texts().empty()) << boxes.texts().front();
}

// Past the nesting limit no stack is large enough: the source is named as
// nested too deeply, once, after the tries.
TEST(EngineStack, ASourcePastTheNestingLimitIsNamedAsNestedTooDeeplyAfterTheTries) {
  testing_support::Sandbox sandbox;
  testing_support::BoxRecorder boxes;
  std::string deep = "program p;\nbegin\n";
  for (int i = 0; i < kMaxNestingDepth; ++i) deep += "begin ";
  for (int i = 0; i < kMaxNestingDepth; ++i) deep += "end; ";
  deep += "end.\n";
  EXPECT_EQ(Format(deep, 10).result, 1);
  ASSERT_EQ(boxes.texts().size(), 1u);
  EXPECT_NE(boxes.texts()[0].find(">, constructs nested too deeply."), std::string::npos) << boxes.texts()[0];
}

}  // namespace
}  // namespace engine
