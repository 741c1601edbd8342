#include "platform/process.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <thread>

#include "tests/test_support.h"

namespace {

TEST(ProcessTest, PassesArgumentsLiterallyAndLeavesNoChildBehind) {
  testing_support::Sandbox sandbox;
  std::string out = sandbox.tempDir() + "args";
  // The started program is a shell here only to write its arguments down:
  // the blank and the shell syntax must arrive as they were given.
  ASSERT_EQ(platform::process::start(
                "/bin/sh", {"-c", "printf '%s\\n' \"$@\" > \"$0.part\" && mv \"$0.part\" \"$0\"", out,
                            "BUG,", "/tmp/a b/$(x);y.pas"}),
            "");
  for (int i = 0; i < 500 && !std::filesystem::exists(out); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(testing_support::readFile(out), "BUG,\n/tmp/a b/$(x);y.pas\n");
  // The intermediate process has been waited for; the program itself is not
  // our child.
  errno = 0;
  EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
}

// What the program's exec said reaches the caller, and no child is left.
TEST(ProcessTest, SaysWhyAProgramCannotRun) {
  testing_support::Sandbox sandbox;
  std::string text = sandbox.root() + "/text", script = sandbox.root() + "/script";
  testing_support::writeFile(text, "not a program");
  ::chmod(text.c_str(), 0755);
  testing_support::writeFile(script, "#!/bin/sh\n");
  ::chmod(script.c_str(), 0644);
  struct Case {
    std::string path, why;
  } cases[] = {
      {"", "No such file or directory"},
      {"/nonexistent/options", "No such file or directory"},
      {text, "Exec format error"},
      {sandbox.root(), "Permission denied"},
      {script, "Permission denied"},
      {script + "/x", "Not a directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(platform::process::start(c.path, {"ENHANCEMENT"}), c.why);
  }
  errno = 0;
  EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
}

}  // namespace
