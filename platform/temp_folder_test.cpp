/*
 * Tests tempPath() and createTempFile() on real files in a sandbox folder. The refusal test runs
 * from a table: a round puts something under the fixed name, calls createTempFile() in a forked
 * child, then compares the reason given and checks that what held the name is unchanged. The child
 * hands its result back through a file, as memory it writes after fork() does not reach the
 * parent.
 */
#include "platform/temp_folder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include "tests/test_support.h"

namespace {

using testing_support::readFile;
using testing_support::writeFile;

TEST(TempFolderTest, PathEndsWithASlash) {
  testing_support::Sandbox sandbox;
  EXPECT_EQ(platform::tempPath(), sandbox.tempDir());
  ::setenv("TMPDIR", "", 1);
  // TMPDIR is set but empty here, which tempPath() treats like an unset one.
  EXPECT_EQ(platform::tempPath(), "/tmp/");
}

TEST(TempFolderTest, TheUsersOwnFileIsEmptiedAndMadePrivate) {
  testing_support::Sandbox sandbox;
  const std::string path = sandbox.tempDir() + "source.txt";
  std::FILE* f = platform::createTempFile("source.txt");
  ASSERT_TRUE(f);
  // This text is longer than the second one, so a file that was not emptied would end up as
  // "newonger dump".
  std::fputs("a longer dump", f);
  std::fclose(f);
  ::chmod(path.c_str(), 0644);
  // The file exists by now, so the mode given to open() has no effect; the 0600 expected below
  // comes from fchmod().
  f = platform::createTempFile("source.txt");
  ASSERT_TRUE(f);
  std::fputs("new", f);
  std::fclose(f);
  EXPECT_EQ(readFile(path), "new");
  struct stat st {};
  ASSERT_EQ(::lstat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
}

// Whatever else holds the name in a folder every user shares is neither
// followed, waited on, emptied nor written, and why is said.
TEST(TempFolderTest, ANameHeldByAnythingButTheUsersOwnFileIsLeftAlone) {
  testing_support::Sandbox sandbox;
  sandbox.shareWithOtherUsers();  // uid 1234 makes some of the files
  const std::string shared = sandbox.tempDir(), path = shared + "source.txt", victim = sandbox.root() + "/victim";
  ::chmod(shared.c_str(), 01777);
  // Runs `make` as uid 1234 where the test may act as another user.
  auto asStranger = [](const std::function<bool()>& make) {
    pid_t pid = ::fork();
    if (pid == 0) {
      // The group goes first: after setuid() the process may no longer change it. Dropping the
      // rights in a child leaves the test itself superuser.
      if (::geteuid() == 0 && (::setgid(1234) != 0 || ::setuid(1234) != 0)) ::_exit(2);
      ::_exit(make() ? 0 : 1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  };
  struct Case {
    const char* what;
    std::function<void()> make;
    std::string why;
    std::function<bool()> untouched;
    bool stranger;  // made as another user
  };
  auto regular = [&](const std::string& bytes) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && readFile(path) == bytes;
  };
  for (const Case& c :
       {Case{"a FIFO of another user",
             [&] { ASSERT_TRUE(asStranger([&] { return ::mkfifo(path.c_str(), 0666) == 0; })); }, "it is a FIFO",
             [&] {
               struct stat st {};
               return ::lstat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
             },
             true},
        Case{"a file of another user that anyone may write",
             [&] {
               // Mode 0666 lets the permission bits pass a write, so the owner check has to refuse
               // it. Should open() fail all the same, the lstat() after it leads to the same
               // reason.
               ASSERT_TRUE(asStranger([&] {
                 writeFile(path, "theirs");
                 return ::chmod(path.c_str(), 0666) == 0;
               }));
             },
             "it belongs to another user (uid 1234)", [&] { return regular("theirs"); }, true},
        Case{"a symbolic link",
             [&] {
               writeFile(victim, "precious");
               ASSERT_EQ(::symlink(victim.c_str(), path.c_str()), 0);
             },
             "it is a symbolic link",
             [&] {
               // Both ends are checked: the link is still there, and its target was not emptied
               // through it.
               struct stat st {};
               return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode) && readFile(victim) == "precious";
             },
             false},
        Case{"a second name of another file",
             [&] {
               writeFile(victim, "precious");
               // The file is regular and the user's own, so only its link count, now 2, gives it
               // away.
               ASSERT_EQ(::link(victim.c_str(), path.c_str()), 0);
             },
             "it has another name too (a hard link)", [&] { return regular("precious"); }, false}}) {
    SCOPED_TRACE(c.what);
    if (c.stranger && ::geteuid() != 0) continue;
    ::unlink(path.c_str());
    ::unlink(victim.c_str());
    c.make();
    // Nothing may wait: a child that hangs is ended by the alarm.
    const std::string out = sandbox.root() + "/why";
    pid_t pid = ::fork();
    if (pid == 0) {
      ::alarm(20);
      std::string why;
      std::FILE* f = platform::createTempFile("source.txt", &why);
      if (f) {
        std::fputs("dump", f);
        std::fclose(f);
      }
      writeFile(out, f ? "opened" : why);
      ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child ended by SIGALRM did not exit, so WIFEXITED is false for it.
    EXPECT_TRUE(WIFEXITED(status)) << "it waited";
    EXPECT_EQ(readFile(out), c.why);
    EXPECT_TRUE(c.untouched());
  }
}

}  // namespace
