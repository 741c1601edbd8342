// The engine called as the expert calls it: the real ravarade.so with the
// test expert module loaded under the name Quillomate.

#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>

#include "platform/global_memory.h"
#include "platform/registry.h"
#include "settings/store.h"
#include "tests/test_expert/engine_harness.h"
#include "tests/test_support.h"

namespace {

using testing_support::BoxRecorder;
using testing_support::EngineHarness;
using testing_support::EngineRun;

// Runs work on a thread with a stack of 1 MB, far less than the deepest tree
// needs, and waits for it: the engine must bring its own stack.
void OnSmallStack(const std::function<void()>& work) {
  pthread_attr_t attr;
  ASSERT_EQ(::pthread_attr_init(&attr), 0);
  ASSERT_EQ(::pthread_attr_setstacksize(&attr, 1 << 20), 0);
  pthread_t thread;
  auto run = [](void* w) -> void* {
    (*static_cast<const std::function<void()>*>(w))();
    return nullptr;
  };
  ASSERT_EQ(::pthread_create(&thread, &attr, run, const_cast<std::function<void()>*>(&work)), 0);
  ::pthread_join(thread, nullptr);
  ::pthread_attr_destroy(&attr);
}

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
    EngineRun run, again;
    OnSmallStack([&] {
      run = engine.format(program(body));
      again = engine.format(run.output);
    });
    ASSERT_EQ(run.result, 0) << (boxes.texts().empty() ? "" : boxes.texts()[0]);
    EXPECT_EQ(again.result, 0);
    EXPECT_TRUE(again.output == run.output) << "formatting the output again changed it";
  }
  EXPECT_TRUE(boxes.texts().empty());

  // Two levels an arm: past the limit of 50000 levels.
  EngineRun run;
  OnSmallStack([&] { run = engine.format(program(chain(25001))); });
  EXPECT_EQ(run.result, 1);
  ASSERT_EQ(boxes.texts().size(), 1u);
  EXPECT_NE(boxes.texts()[0].find("constructs nested too deeply."), std::string::npos) << boxes.texts()[0];
}

// A call's stack is sized from its source, at most a level a byte: the
// sources that nest the most levels in the fewest bytes end where their text
// ends, not at the nesting limit.
TEST_F(EntryTest, TheDensestNestingStaysWithinTheLevelsItsSizeAllows) {
  EngineHarness engine;
  struct Case {
    const char* head;
    const char* repeated;
  };
  for (auto c : {Case{"program P;type t=", "class a:"}, Case{"program P;type t=", "record a:"},
                 Case{"program P;type t=", "array[1..2]of "}, Case{"program P;", "procedure p;"},
                 Case{"program P;begin ", "try "}, Case{"program P;begin ", "begin "},
                 Case{"program P;begin ", "case a of 1:"}}) {
    for (int count : {1, 2, 3, 50, 2000}) {
      std::string source = c.head;
      for (int i = 0; i < count; ++i) source += c.repeated;
      BoxRecorder local;
      EngineRun run;
      OnSmallStack([&] { run = engine.format(source); });
      EXPECT_EQ(run.result, 1) << source;
      ASSERT_EQ(local.texts().size(), 1u) << source;
      EXPECT_NE(local.texts()[0].find(", unexpected end of input."), std::string::npos)
          << count << " x " << c.repeated << ": " << local.texts()[0];
    }
  }
}

// The answer of a call made in a child process whose address space is
// limited to what it uses now and so many bytes more; any box goes to the
// pipe.
struct LimitedRun {
  int result = -1;
  std::string box;
};
LimitedRun FormatWithAddressSpaceLeft(EngineHarness& engine, const std::string& source, long bytes) {
  int fds[2];
  if (::pipe(fds) != 0) return {};
  pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    BoxRecorder boxes;
    long pages = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
      if (std::fscanf(statm, "%ld", &pages) != 1) pages = 0;
      std::fclose(statm);
    }
    rlimit limit{};
    limit.rlim_cur = limit.rlim_max = static_cast<rlim_t>(pages * ::sysconf(_SC_PAGESIZE) + bytes);
    if (pages == 0 || ::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(100);
    int result = engine.call(source);
    std::string box = boxes.texts().empty() ? "" : boxes.texts()[0];
    if (::write(fds[1], box.data(), box.size()) != static_cast<ssize_t>(box.size())) ::_exit(101);
    ::_exit(result);
  }
  ::close(fds[1]);
  LimitedRun run;
  char buffer[512];
  for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) run.box.append(buffer, static_cast<std::size_t>(n));
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  run.result = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return run;
}

// A source needs a stack for the nesting it has, whatever its size; a stack
// that cannot be had is named with the system's reason.
TEST_F(EntryTest, TheStackIsSizedFromTheSource) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer maps its own memory as it goes";
#endif
  // The else part's if keeps the chain's level, so the output stays small.
  using namespace settings::store;
  auto profile = platform::registry::Key::create(kHive, std::string(kRoot) + "\\" + profileSection(kDefaultProfile));
  ASSERT_TRUE(profile);
  ASSERT_TRUE(profile->setSubkeyDefault("Constructs\\If\\Indents\\Else\\SingleLine", "0"));
  EngineHarness engine;
  auto chain = [](int arms) {
    std::string s = "program P;\nbegin\nif a = 0 then x := 0\n";
    for (int i = 1; i < arms; ++i) s += "else if a = " + std::to_string(i) + " then x := " + std::to_string(i) + "\n";
    return s + "else x := -1;\nend.\n";
  };
  const std::string small = "unit U;\ninterface\nimplementation\nend.\n";
  // 300 KB that nest a few levels: a stack for its bytes would take 20 MB.
  std::string large = "program P;\nbegin\n";
  while (large.size() < 300000) large += "if a then begin x := (b + c) * d; end;\n";
  large += "end.\n";
  const std::string noStack = "LINE:1, System Error. The engine cannot reserve ";
  struct Case {
    std::string source;
    long room;           // address space left to the call
    int result;
    std::string box;     // the box begins with this
    std::string ending;  // and ends with this
  };
  // Past the nesting limit, whatever the stack: no memory would let it format.
  std::string ifThen = "program P;begin ";
  for (int i = 0; i < 30000; ++i) ifThen += "if then ";
  ifThen += "a:=1 end.";
  // 10000 arms take 20000 levels, 24000 arms 48000.
  for (const Case& c : {Case{small, 40L << 20, 0, "", ""},
                        Case{small, 128L << 10, 1, noStack, " MB for a stack: Cannot allocate memory."},
                        Case{large, 8L << 20, 0, "", ""},
                        Case{chain(10000), 80L << 20, 0, "", ""},
                        Case{chain(24000), 80L << 20, 0, "", ""},
                        Case{chain(24000), 8L << 20, 1, "LINE:1, System Error. The engine cannot reserve ", " MB for a stack: Cannot allocate memory."},
                        Case{ifThen, 80L << 20, 1, "LINE:1, Parsing Error in <", ">, constructs nested too deeply."}}) {
    LimitedRun run = FormatWithAddressSpaceLeft(engine, c.source, c.room);
    EXPECT_EQ(run.result, c.result) << run.box;
    EXPECT_EQ(run.box.rfind(c.box, 0), 0u) << run.box;
    EXPECT_TRUE(run.box.ends_with(c.ending)) << run.box;
  }
}

// What a call reserves goes with it: a host that formats many files keeps
// the address space of one.
TEST_F(EntryTest, ManyCallsTakeNoMoreAddressSpaceThanOne) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer maps its own memory as it goes";
#endif
  EngineHarness engine;
  std::string source = "program P;\nbegin\n";
  for (int i = 0; i < 2000; ++i) source += "  Total := Total + Values[" + std::to_string(i) + "] * 2;\n";
  source += "end.\n";
  const long before = testing_support::addressSpaceKilobytes();
  ASSERT_GT(before, 0);
  for (int i = 0; i < 100; ++i) ASSERT_EQ(engine.call(source), 0) << i;
  const long after = testing_support::addressSpaceKilobytes();
  EXPECT_LT(after, before + 8192) << before << " KB before the calls, " << after << " KB after";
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
