/*
 * Checks how StringList splits the host's define list and how it matches symbols. The split tests
 * install a callback that copies gAnswer and read the items of a newly built list; the last test
 * starts from the Empty constructor and needs no callback.
 */
#include "engine/entry/string_list.h"

#include <gtest/gtest.h>

#include <cstring>

#include "engine/entry/callbacks.h"

namespace engine {
namespace {

const char* gAnswer = "";
std::int32_t answer(char* buffer, std::int32_t capacity) {
  // strncpy writes no terminator when the text fills the capacity, which the test with 2000
  // characters relies on.
  std::strncpy(buffer, gAnswer, static_cast<std::size_t>(capacity));
  return 0;
}

std::vector<std::string> splitOf(const char* text) {
  gAnswer = text;
  // Both globals must be set before the list is built, as its constructor makes the request.
  gCallbacks.requestDefineList = answer;
  return StringList().Items();
}

TEST(StringListTest, SplitsTheHostsAnswerAtCommasOnly) {
  using V = std::vector<std::string>;
  EXPECT_EQ(splitOf("WIN32,VER90"), (V{"WIN32", "VER90"}));
  EXPECT_EQ(splitOf(",WIN32,,VER90,"), (V{"WIN32", "VER90"}));
  EXPECT_EQ(splitOf("WIN32, VER90"), (V{"WIN32", " VER90"}));
  EXPECT_EQ(splitOf(",,,"), V{});
  EXPECT_EQ(splitOf(""), V{});
}

TEST(StringListTest, AnAnswerWithoutTerminatorIsCutAtTheBuffersEnd) {
  std::string longAnswer(2000, 'A');
  EXPECT_EQ(splitOf(longAnswer.c_str()), std::vector<std::string>{std::string(1023, 'A')});
}

TEST(StringListTest, ContainsAndRemoveIgnoreTheCaseOfLettersOnly) {
  StringList list{StringList::Empty{}};
  list.Add("DEBUG");
  list.Add("Other");
  list.Add("debug");
  EXPECT_TRUE(list.Contains("Debug"));
  EXPECT_FALSE(list.Contains(" DEBUG"));
  list.Remove("dEbUg");
  EXPECT_FALSE(list.Contains("DEBUG"));
  EXPECT_EQ(list.Items(), std::vector<std::string>{"Other"});
  list.Remove("other");
  list.Remove("missing");
  EXPECT_TRUE(list.Items().empty());
  list.Add("AGAIN");
  list.Add("");  // an empty name is never added
  EXPECT_EQ(list.Items(), std::vector<std::string>{"AGAIN"});
}

}  // namespace
}  // namespace engine
