// The engine called as the expert calls it: the real ravarade.so with the
// test expert module loaded under the name Quillomate.

#include <gtest/gtest.h>

#include "platform/global_memory.h"
#include "platform/registry.h"
#include "settings/store.h"
#include "tests/test_expert/engine_harness.h"
#include "tests/test_support.h"

namespace {

using testing_support::BoxRecorder;
using testing_support::EngineHarness;

class EntryTest : public ::testing::Test {
 protected:
  testing_support::Sandbox sandbox;
  BoxRecorder boxes;
};

TEST_F(EntryTest, WithoutTheExpertModuleNothingIsCalled) {
  EngineHarness engine(EngineHarness::Expert::None);
  auto run = engine.format("program P; begin end.");
  EXPECT_EQ(run.result, 1);
  ASSERT_EQ(boxes.boxes().size(), 1u);
  EXPECT_EQ(boxes.boxes()[0].text, "GetModuleHandle() failed");
  EXPECT_EQ(boxes.boxes()[0].title, "Ravarade.dll ERROR");
}

TEST_F(EntryTest, AMissingExportIsNamedAndNoCallbackIsCalled) {
  EngineHarness engine(EngineHarness::Expert::WithoutDefineList);
  auto run = engine.format("program P; begin end.");
  EXPECT_EQ(run.result, 1);
  EXPECT_EQ(run.calls, "");
  EXPECT_EQ(boxes.texts(), std::vector<std::string>{"Unable to get proc address for RequestDefineList"});
}

TEST_F(EntryTest, OnlyTheVersionTwoHostIsServed) {
  EngineHarness engine;
  struct Case { const char* defines; bool accepted; };
  for (auto c : {Case{"WIN32,VER120", false}, Case{"WIN32,VER100", false}, Case{"", false},
                 Case{"win32,ver90", true}, Case{"WIN32,VER90", true}}) {
    BoxRecorder local;
    auto run = engine.format("", c.defines);
    EXPECT_EQ(run.result, c.accepted ? 0 : 1) << c.defines;
    // The source is requested before the define list, and nothing is written.
    EXPECT_EQ(run.calls, "RD") << c.defines;
    if (c.accepted) {
      EXPECT_TRUE(local.boxes().empty());
    } else {
      ASSERT_EQ(local.boxes().size(), 1u);
      EXPECT_EQ(local.boxes()[0].text, "This version of Ravarade.dll is only for Delphi 2.");
      EXPECT_EQ(local.boxes()[0].title, "Ravarade.dll ERROR");
    }
  }
}

// The call runs on a stack sized for the nesting the parse admits: long
// else-if chains and deep blocks are formatted, and only a tree deeper than
// the limit is refused.
TEST_F(EntryTest, DeepNestingIsFormattedUpToTheLimit) {
  // The else part's if keeps the chain's level, so the output stays small.
  using namespace settings::store;
  auto profile = platform::registry::Key::create(kHive, std::string(kRoot) + "\\" + profileSection(kDefaultProfile));
  ASSERT_TRUE(profile);
  ASSERT_TRUE(profile->setSubkeyDefault("Constructs\\If\\Indents\\Else\\SingleLine", "0"));
  EngineHarness engine;
  auto program = [](const std::string& body) { return "program P;\nbegin\n" + body + "end.\n"; };
  auto chain = [](int arms) {
    std::string s = "if a = 0 then x := 0\n";
    for (int i = 1; i < arms; ++i) s += "else if a = " + std::to_string(i) + " then x := " + std::to_string(i) + "\n";
    return s + "else x := -1;\n";
  };
  std::string blocks, parens = "x := ";
  for (int i = 0; i < 1000; ++i) blocks += "begin\n";
  blocks += "x := 1;\n";
  for (int i = 0; i < 1000; ++i) blocks += "end;\n";
  parens += std::string(1000, '(') + "1" + std::string(1000, ')') + ";\n";
  for (const std::string& body : {chain(10000), blocks, parens}) {
    auto run = engine.format(program(body));
    ASSERT_EQ(run.result, 0) << (boxes.texts().empty() ? "" : boxes.texts()[0]);
    auto again = engine.format(run.output);
    EXPECT_EQ(again.result, 0);
    EXPECT_TRUE(again.output == run.output) << "formatting the output again changed it";
  }
  EXPECT_TRUE(boxes.texts().empty());

  // Two levels an arm: past the limit of 50000 levels.
  auto run = engine.format(program(chain(25001)));
  EXPECT_EQ(run.result, 1);
  ASSERT_EQ(boxes.texts().size(), 1u);
  EXPECT_NE(boxes.texts()[0].find("constructs nested too deeply."), std::string::npos) << boxes.texts()[0];
}

TEST_F(EntryTest, AnInputBufferThatCannotBeHadEndsTheCallWithItsBox) {
  EngineHarness engine;
  platform::memory::failAllocation(1);
  auto run = engine.format("program P; begin end.");
  platform::memory::failAllocation(0);
  EXPECT_EQ(run.result, 1);
  EXPECT_EQ(run.calls, "");
  EXPECT_EQ(boxes.texts(), std::vector<std::string>{"InputManager unable to allocate memory for read buffer"});
}

TEST_F(EntryTest, AnOutputBufferThatCannotBeHadEndsTheCallWithItsBox) {
  EngineHarness engine;
  platform::memory::failAllocation(2);
  auto run = engine.format("program P; begin end.");
  platform::memory::failAllocation(0);
  EXPECT_EQ(run.result, 1);
  EXPECT_EQ(run.calls, "R");
  EXPECT_EQ(boxes.texts(), std::vector<std::string>{"OutputManager unable to allocate write buffer"});
}

TEST_F(EntryTest, AHostCountBeyondTheBufferIsKeptInside) {
  EngineHarness engine;
  engine.forcedCount = 500;
  auto run = engine.format("", "WIN32,VER90", 32000, 1);
  EXPECT_EQ(run.result, 0);
  EXPECT_TRUE(run.output.empty());
}

}  // namespace

namespace {

class EntryRunTest : public ::testing::Test {
 protected:
  testing_support::Sandbox sandbox;
  BoxRecorder boxes;
  EngineHarness engine;
};

TEST_F(EntryRunTest, AParseErrorShowsItsLineAndLeavesTheSourceDump) {
  std::string source = "program P;\nbegin\n  x := 1;\n  goto L1\n  z := 3;\nend.\n";
  auto run = engine.format(source);
  EXPECT_EQ(run.result, 1);
  ASSERT_EQ(boxes.boxes().size(), 1u);
  EXPECT_EQ(boxes.boxes()[0].text.rfind("LINE:5, ", 0), 0u) << boxes.boxes()[0].text;
  EXPECT_EQ(boxes.boxes()[0].title, "Ravarade.dll ERROR");
  EXPECT_EQ(boxes.boxes()[0].style, static_cast<unsigned>(platform::MB_TASKMODAL));

  std::string dump = testing_support::readFile(sandbox.tempDir() + "source.txt");
  std::string separator(50, '-');
  separator += '\n';
  std::string block = separator + separator + "Reading Position\n" + separator + separator;
  auto at = dump.find(block);
  ASSERT_NE(at, std::string::npos) << dump;
  EXPECT_EQ(dump.substr(0, at), source);
  std::string rest = dump.substr(at + block.size());
  EXPECT_FALSE(rest.empty());
  EXPECT_EQ(source.substr(source.size() - rest.size()), rest);
}

TEST_F(EntryRunTest, OutputHandedOverBeforeAFailureDoesNotMakeItASuccess) {
  std::string comment = "{ " + std::string(300, 'c') + " }\n";
  auto run = engine.format("program P;\n" + comment + "begin\n  goto L1 x := 1;\nend.\n", "WIN32,VER90", 64);
  EXPECT_EQ(run.result, 1);
  EXPECT_NE(run.calls.find('W'), std::string::npos);
  ASSERT_EQ(boxes.boxes().size(), 1u);
}

TEST_F(EntryRunTest, EachCallStartsWithTheHostsDefinesOnly) {
  auto first = engine.format("program P;\n{$DEFINE EXTRA}\nbegin\nend.\n");
  EXPECT_EQ(first.result, 0);
  // The region would fail to parse if it were active.
  std::string probe = "program P;\nbegin\n{$IFDEF EXTRA}\ngoto L1 x := 1;\n{$ENDIF}\nend.\n";
  auto second = engine.format(probe);
  EXPECT_EQ(second.result, 0) << (boxes.boxes().empty() ? "" : boxes.boxes()[0].text);
  EXPECT_EQ(engine.format(probe, "WIN32,VER90,EXTRA").result, 1);
}

TEST_F(EntryRunTest, AHostThatRefusesTheOutputFailsTheCall) {
  engine.state();
  auto run = engine.formatRefusing("program P;\nbegin\nend.\n");
  EXPECT_EQ(run.result, 1);
  ASSERT_EQ(boxes.boxes().size(), 1u);
  EXPECT_NE(boxes.boxes()[0].text.find("The host did not accept the formatted text."), std::string::npos);
}

}  // namespace
