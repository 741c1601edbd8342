// The program's start and its stand-ins for mail and the single-instance
// guard.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>

#include "options/app.h"
#include "options/command_line.h"
#include "options/instance_lock.h"
#include "options/mail.h"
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

TEST(Mail, StartsTheProgramFoundOnThePath) {
  testing_support::Sandbox sandbox;
  std::string bin = sandbox.root() + "/bin";
  ::mkdir(bin.c_str(), 0700);
  testing_support::writeFile(bin + "/xdg-email", "#!/bin/sh\n");
  ::chmod((bin + "/xdg-email").c_str(), 0700);
  std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";

  std::string started;
  std::vector<std::string> args;
  bool result = true;
  options::XdgEmailSender sender([&](const std::string& p, const std::vector<std::string>& a) {
    started = p;
    args = a;
    return result;
  });
  ::setenv("PATH", ("relative:" + bin).c_str(), 1);
  EXPECT_EQ(sender.send({"s", "b", "r", {}}), 0);
  EXPECT_EQ(started, bin + "/xdg-email");
  EXPECT_EQ(args.back(), "r");
  result = false;
  EXPECT_NE(sender.send({"s", "b", "r", {}}), 0);
  ::setenv("PATH", "/nonexistent", 1);
  started.clear();
  EXPECT_NE(sender.send({"s", "b", "r", {}}), 0);
  EXPECT_TRUE(started.empty());
  ::setenv("PATH", oldPath.c_str(), 1);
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
