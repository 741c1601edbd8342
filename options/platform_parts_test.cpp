// The program's start and its stand-ins for mail and the single-instance
// guard.
#include <gtest/gtest.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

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

TEST(Mail, XdgEmailArgumentList) {
  options::MailMessage m{"Quillomate Bug", "text; $(rm -rf ~)\n-x", "to@example.org", "/tmp/qumo1.zip"};
  EXPECT_EQ(options::xdgEmailArguments(m),
            (std::vector<std::string>{"--utf8", "--subject", "Quillomate Bug", "--body", "text; $(rm -rf ~)\n-x",
                                      "--attach", "/tmp/qumo1.zip", "to@example.org"}));
  m.attachment.reset();
  EXPECT_EQ(options::xdgEmailArguments(m).size(), 6u);
  // The text as a file goes first; an empty body, which xdg-email refuses,
  // not at all.
  m = {"Quillomate Bug", "", "to@example.org", "/tmp/qumo1.zip", "/tmp/report.txt"};
  EXPECT_EQ(options::xdgEmailArguments(m),
            (std::vector<std::string>{"--utf8", "--subject", "Quillomate Bug", "--attach", "/tmp/report.txt",
                                      "--attach", "/tmp/qumo1.zip", "to@example.org"}));
}

// The mailto URI that the real xdg-email makes, as a hook it runs in place
// of the mail program receives it, is as long as reckoned.
TEST(Mail, XdgEmailMakesAUriAsLongAsReckoned) {
  testing_support::Sandbox sandbox;
  std::string bin = sandbox.root() + "/bin";
  options::testing::PathFirst path(bin);
  options::testing::standIn(bin, "xdg-email-hook.sh", "printf '%s' \"$1\" > \"$0.uri\"\n");
  std::string xdgEmail = options::findProgram("xdg-email");
  if (xdgEmail.empty()) GTEST_SKIP() << "xdg-email is not installed (it comes with xdg-utils)";
  std::string archive = sandbox.root() + "/qumo1.zip";
  testing_support::writeFile(archive, "zip");
  std::string text = sandbox.root() + "/report.txt";
  testing_support::writeFile(text, "text");
  std::string mixed = "Line one: 100% sure & done (\xc3\xbc), a-b.c@d/e\n\nLine three; the end.\n";
  for (const options::MailMessage& m : {
           options::MailMessage{"Quillomate Bug", mixed, "bugs@example.org", archive},
           options::MailMessage{"Quillomate Enhancement", mixed + mixed, "ideas@example.org", {}, text},
           options::MailMessage{"Quillomate Bug", "", "bugs@example.org", archive, text},
       }) {
    EXPECT_EQ(options::runProgram(xdgEmail, options::xdgEmailArguments(m), {std::nullopt, true, {}}), 0);
    EXPECT_EQ(testing_support::readFile(bin + "/xdg-email-hook.sh.uri").size(), options::xdgEmailUriLength(m))
        << testing_support::readFile(bin + "/xdg-email-hook.sh.uri");
  }
}

// A program takes an argument as long as the longest reckoned with, and no
// longer (on pages of 4 KiB).
TEST(RunProgram, TheLongestArgument) {
  testing_support::Sandbox sandbox;
  std::string program = options::testing::standIn(sandbox.root() + "/bin", "takes", "exit 0\n");
  EXPECT_EQ(options::runProgram(program, {std::string(options::kLongestArgument - 1, 'x')}), 0);
  if (::sysconf(_SC_PAGESIZE) == 4096) {
    EXPECT_EQ(options::runProgram(program, {std::string(options::kLongestArgument, 'x')}), -1);
  }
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

// The lock belongs to the store: beside the database, whatever
// XDG_RUNTIME_DIR says.
TEST(InstanceLock, LivesBesideTheDatabase) {
  testing_support::Sandbox sandbox;
  const char* old = std::getenv("XDG_RUNTIME_DIR");
  std::string saved = old ? old : "";
  for (const char* runtime : {static_cast<const char*>(nullptr), "/", "/nonexistent"}) {
    if (runtime) ::setenv("XDG_RUNTIME_DIR", runtime, 1);
    else ::unsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(options::instanceDirectory(), sandbox.root() + "/config/quillomate") << (runtime ? runtime : "unset");
  }
  if (old) ::setenv("XDG_RUNTIME_DIR", saved.c_str(), 1); else ::unsetenv("XDG_RUNTIME_DIR");
  struct stat st {};
  ASSERT_EQ(::stat((sandbox.root() + "/config/quillomate").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

// The lock and the socket are never put where another user could have put
// theirs, nor guessed without a folder for the settings: there is no
// folder then, and why is said.
TEST(InstanceLock, NoFolderAnotherUserMayChangeOrNoneAtAll) {
  testing_support::Sandbox sandbox;
  const std::string folder = sandbox.root() + "/config/quillomate", db = folder + "/registry.db";
  ASSERT_EQ(::mkdir(folder.c_str(), 0777), 0);
  ::chmod(folder.c_str(), 0777);
  std::string why;
  EXPECT_EQ(options::instanceDirectory(&why), "");
  EXPECT_EQ(why, db + ": not private: the folder " + folder + " may be written by other users (mode 0777)");
  EXPECT_FALSE(std::filesystem::exists(folder + "/options.lock"));
  if (::geteuid() != 0) return;  // only the superuser can act as a user without an entry
  pid_t pid = ::fork();
  if (pid == 0) {
    ::unsetenv("XDG_CONFIG_HOME");
    ::unsetenv("HOME");
    if (::setgid(4321) != 0 || ::setuid(4321) != 0) ::_exit(2);
    std::string said;
    bool none = options::instanceDirectory(&said).empty();
    ::_exit(none && said == "no folder can hold it: XDG_CONFIG_HOME is not set, HOME is not set, and the user "
                            "database has no entry for uid 4321"
                ? 0
                : 1);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// In a folder this user cannot write, a lock file there (even one it may
// only read) still locks; without one the start goes on unguarded and
// quietly, as nothing can change that store. A lock file that is no regular
// file is said.
TEST(InstanceLock, AFolderTheUserCannotWrite) {
  testing_support::Sandbox sandbox;
  sandbox.shareWithOtherUsers();  // the test acts as another user
  const uid_t nobody = 65534;
  std::string folder = sandbox.root() + "/ro";
  ::mkdir(folder.c_str(), 0700);
  ASSERT_EQ(::chown(sandbox.root().c_str(), nobody, nobody), 0);
  ASSERT_EQ(::chown(folder.c_str(), nobody, nobody), 0);
  std::string lockFile = folder + "/options.lock";
  testing_support::writeFile(lockFile, "");
  ASSERT_EQ(::chown(lockFile.c_str(), nobody, nobody), 0);
  ::chmod(lockFile.c_str(), 0400);
  ::chmod(folder.c_str(), 0500);
  // As another user, since root writes anywhere.
  auto asNobody = [&](const std::string& path) {
    pid_t pid = ::fork();
    if (pid == 0) {
      if (::setgroups(0, nullptr) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0) ::_exit(9);
      options::InstanceLock first(path);
      options::InstanceLock second(path);
      int code = (first.held() ? 1 : 0) | (second.anotherRunning() ? 2 : 0) | (first.problem().empty() ? 0 : 4);
      ::_exit(code);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  EXPECT_EQ(asNobody(lockFile), 1 | 2) << "a lock file it may only read";
  EXPECT_EQ(asNobody(folder + "/other.lock"), 0) << "none, and none can be made";

  ::chmod(folder.c_str(), 0700);
  ASSERT_EQ(::mkfifo((folder + "/fifo.lock").c_str(), 0600), 0);
  options::InstanceLock fifo(folder + "/fifo.lock");
  EXPECT_FALSE(fifo.held());
  EXPECT_FALSE(fifo.anotherRunning());
  EXPECT_EQ(fifo.problem(), "Cannot use the lock file " + folder + "/fifo.lock: it is not a regular file");
}

}  // namespace
