// The program's start and its stand-ins for mail and the single-instance
// guard.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>

#include "options/app.h"
#include "options/command_line.h"
#include "options/instance_lock.h"
#include "options/mail.h"
#include "options/run_program.h"
#include "options/test_helpers.h"
#include "tests/test_support.h"

namespace {

using options::CommandLine;

TEST(CommandLine, Modes) {
  struct Case {
    std::vector<std::string> args;
    CommandLine::Mode mode;
    std::string source;
  };
  for (const Case& c : {
           Case{{}, CommandLine::Mode::Dialog, ""},
           Case{{"ENHANCEMENT"}, CommandLine::Mode::Enhancement, ""},
           Case{{"ENHANCEMENT", "x.pas"}, CommandLine::Mode::Enhancement, "x.pas"},
           Case{{"enhancement", "x.pas"}, CommandLine::Mode::Bug, "x.pas"},
           Case{{"BUG,"}, CommandLine::Mode::Bug, ""},
           Case{{"BUG,", "/a folder/my unit.pas", "extra"}, CommandLine::Mode::Bug, "/a folder/my unit.pas"},
       }) {
    auto cl = options::parseCommandLine(c.args);
    EXPECT_EQ(cl.mode, c.mode) << ::testing::PrintToString(c.args);
    EXPECT_EQ(cl.sourceFile, c.source);
  }
}

TEST(ApplicationTitle, DefaultFromTheProgramFile) {
  EXPECT_EQ(options::defaultTitle("/usr/bin/options"), "options");
  EXPECT_EQ(options::defaultTitle("C:\\x/OPTIONS.EXE"), "Options");
  EXPECT_EQ(options::defaultTitle("QuilloMate"), "Quillomate");
}

TEST(Mail, XdgEmailArgumentList) {
  options::MailMessage m{"Quillomate Bug", "text; $(rm -rf ~)\n-x", "to@example.org", "/tmp/qumo1.zip"};
  EXPECT_EQ(options::xdgEmailArguments(m),
            (std::vector<std::string>{"--utf8", "--subject", "Quillomate Bug", "--body", "text; $(rm -rf ~)\n-x",
                                      "--attach", "/tmp/qumo1.zip", "to@example.org"}));
  m.attachment.reset();
  EXPECT_EQ(options::xdgEmailArguments(m).size(), 6u);
}

TEST(Mail, SentOnlyWhenXdgEmailAcceptsIt) {
  testing_support::Sandbox sandbox;
  std::string bin = sandbox.root() + "/bin";
  options::testing::PathFirst path(bin);
  for (int status : {0, 3}) {
    options::testing::standIn(bin, "xdg-email", "printf '%s\\n' \"$@\" > \"$0.args\"\nexit " + std::to_string(status) + "\n");
    options::XdgEmailSender sender;
    EXPECT_EQ(sender.send({"Quillomate Bug", "two\nlines", "to@example.org", "/tmp/qumo1.zip"}), status);
    EXPECT_EQ(testing_support::readFile(bin + "/xdg-email.args"),
              "--utf8\n--subject\nQuillomate Bug\n--body\ntwo\nlines\n--attach\n/tmp/qumo1.zip\nto@example.org\n");
  }
  options::testing::standIn(bin, "xdg-email", "kill -9 $$\n");
  EXPECT_NE(options::XdgEmailSender().send({"s", "b", "r", {}}), 0) << "killed";
  ::setenv("PATH", "/nonexistent", 1);
  EXPECT_NE(options::XdgEmailSender().send({"s", "b", "r", {}}), 0) << "no xdg-email";
}

TEST(RunProgram, InputStatusAndWaiting) {
  testing_support::Sandbox sandbox;
  std::string bin = sandbox.root() + "/bin";
  std::string cat = options::testing::standIn(bin, "keep", "cat > \"$0.in\"\nexit 4\n");
  std::string text(300000, 'x');  // more than a socket buffer
  EXPECT_EQ(options::runProgram(cat, {}, {text, true, [] { return true; }}), 4);
  EXPECT_EQ(testing_support::readFile(bin + "/keep.in"), text);
  EXPECT_EQ(options::runProgram(cat, {}), 4);
  EXPECT_EQ(testing_support::readFile(bin + "/keep.in"), "") << "no input: empty";

  std::string early = options::testing::standIn(bin, "early", "exit 0\n");
  EXPECT_EQ(options::runProgram(early, {}, {text, true, {}}), 0) << "a reader that ends early";
  EXPECT_EQ(options::runProgram(bin + "/none", {}), -1);
}

TEST(InstanceLock, FirstHoldsUntilItEnds) {
  testing_support::Sandbox sandbox;
  std::string path = sandbox.root() + "/options.lock";
  {
    options::InstanceLock first(path);
    EXPECT_FALSE(first.anotherRunning());
    options::InstanceLock second(path);
    EXPECT_TRUE(second.anotherRunning());
    options::InstanceLock third(path);
    EXPECT_TRUE(third.anotherRunning());
  }
  options::InstanceLock later(path);
  EXPECT_FALSE(later.anotherRunning());
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(InstanceLock, DirectoryFallsBackToTheConfigFolder) {
  testing_support::Sandbox sandbox;
  const char* old = std::getenv("XDG_RUNTIME_DIR");
  std::string saved = old ? old : "";
  ::unsetenv("XDG_RUNTIME_DIR");
  EXPECT_EQ(options::instanceDirectory(), sandbox.root() + "/config/quillomate");
  ::setenv("XDG_RUNTIME_DIR", sandbox.root().c_str(), 1);
  EXPECT_EQ(options::instanceDirectory(), sandbox.root());
  if (old) ::setenv("XDG_RUNTIME_DIR", saved.c_str(), 1); else ::unsetenv("XDG_RUNTIME_DIR");
}

}  // namespace
