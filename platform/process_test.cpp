#include "platform/process.h"

#include <gtest/gtest.h>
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
  ASSERT_TRUE(platform::process::start(
      "/bin/sh", {"-c", "printf '%s\\n' \"$@\" > \"$0.part\" && mv \"$0.part\" \"$0\"", out,
                  "BUG,", "/tmp/a b/$(x);y.pas"}));
  for (int i = 0; i < 500 && !std::filesystem::exists(out); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(testing_support::readFile(out), "BUG,\n/tmp/a b/$(x);y.pas\n");
  // The intermediate process has been waited for; the program itself is not
  // our child.
  errno = 0;
  EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
}

TEST(ProcessTest, ReportsAProgramThatCannotRun) {
  EXPECT_FALSE(platform::process::start("", {}));
  EXPECT_FALSE(platform::process::start("/nonexistent/options", {"ENHANCEMENT"}));
  EXPECT_FALSE(platform::process::start("/etc/hostname", {}));
}

}  // namespace
