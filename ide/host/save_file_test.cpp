#include "ide/host/save_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "ide/host/host.h"
#include "tests/test_support.h"

namespace {

namespace fs = std::filesystem;
using testing_support::readFile;
using testing_support::writeFile;

class SaveFileTest : public ::testing::Test {
 protected:
  std::string file(const std::string& name, const std::string& bytes, unsigned mode = 0644) {
    std::string path = sandbox.root() + "/" + name;
    fs::create_directories(fs::path(path).parent_path());
    writeFile(path, bytes);
    ::chmod(path.c_str(), mode);
    return path;
  }
  static struct stat info(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st;
  }
  // Nothing of a save may stay behind: no new file beside the saved one, no
  // backup in the temp folder.
  void expectNoLeftovers(const std::string& folder, std::size_t files) {
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), static_cast<long>(files));
    for (const auto& e : fs::directory_iterator(sandbox.tempDir()))
      EXPECT_EQ(e.path().filename().string().rfind("idehost-", 0), std::string::npos) << e.path();
  }
  testing_support::Sandbox sandbox;
  testing_support::BoxRecorder boxes;
};

TEST_F(SaveFileTest, TheFileKeepsModeOwnerGroupAndLinks) {
  struct Case {
    const char* what;
    bool needsRoot;
    bool linked;
  };
  for (const auto& c : {Case{"a plain file", false, false}, Case{"another user's file", true, false},
                        Case{"a file with a second link", false, true}, Case{"another user's linked file", true, true}}) {
    SCOPED_TRACE(c.what);
    if (c.needsRoot && ::geteuid() != 0) {
      std::cout << "skipped " << c.what << ": only the superuser can give a file to another user\n";
      continue;
    }
    fs::remove_all(sandbox.root() + "/d");
    std::string path = file("d/Unit1.pas", "old text", 0640);
    std::string link = sandbox.root() + "/d/Link.pas";
    if (c.linked) {
      ASSERT_EQ(::link(path.c_str(), link.c_str()), 0);
    }
    if (c.needsRoot) {
      ASSERT_EQ(::chown(path.c_str(), 12345, 23456), 0);
    }
    struct stat before = info(path);

    EXPECT_EQ(idehost::saveFile(path, "the new, longer text"), "");
    EXPECT_EQ(readFile(path), "the new, longer text");
    struct stat after = info(path);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
    EXPECT_EQ(after.st_nlink, before.st_nlink);
    if (c.linked) {
      EXPECT_EQ(after.st_ino, before.st_ino);
      EXPECT_EQ(readFile(link), "the new, longer text");
    }
    // Shorter again: nothing of the longer text stays at the end.
    EXPECT_EQ(idehost::saveFile(path, "short"), "");
    EXPECT_EQ(readFile(path), "short");
    expectNoLeftovers(sandbox.root() + "/d", c.linked ? 2 : 1);
  }
}

TEST_F(SaveFileTest, WhereNoNewFileCanBeMadeBesideItTheFileIsWrittenInPlace) {
  struct Case {
    const char* what;
    std::string name;
    bool lockFolder;
  };
  // A sibling's name is the file's plus a suffix: beside a name of 250
  // characters none can be made, whoever runs the test.
  for (const auto& c : {Case{"a name too long for a sibling", std::string(247, 'u') + ".pas", false},
                        Case{"a folder the user may not write", "Unit1.pas", true}}) {
    SCOPED_TRACE(c.what);
    if (c.lockFolder && ::geteuid() == 0) {
      std::cout << "skipped " << c.what << ": the superuser writes any folder\n";
      continue;
    }
    fs::remove_all(sandbox.root() + "/d");
    std::string path = file("d/" + c.name, "old text");
    struct stat before = info(path);
    if (c.lockFolder) ::chmod((sandbox.root() + "/d").c_str(), 0555);
    EXPECT_EQ(idehost::saveFile(path, "new text"), "");
    if (c.lockFolder) ::chmod((sandbox.root() + "/d").c_str(), 0755);
    EXPECT_EQ(readFile(path), "new text");
    EXPECT_EQ(info(path).st_ino, before.st_ino);
    expectNoLeftovers(sandbox.root() + "/d", 1);
  }
}

TEST_F(SaveFileTest, AWriteThatFailsPartWayLeavesTheOldText) {
  // A file size limit stands in for a full disk: the new text does not fit,
  // the old one does.
  std::string old(3000, 'o'), longer(100000, 'n');
  struct Case {
    const char* what;
    bool linked;
  };
  for (const auto& c : {Case{"replaced by rename", false}, Case{"written in place", true}}) {
    SCOPED_TRACE(c.what);
    fs::remove_all(sandbox.root() + "/d");
    std::string path = file("d/Unit1.pas", old);
    if (c.linked) {
      ASSERT_EQ(::link(path.c_str(), (sandbox.root() + "/d/Link.pas").c_str()), 0);
    }
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    pid_t pid = ::fork();
    if (pid == 0) {
      ::signal(SIGXFSZ, SIG_IGN);
      struct rlimit limit {
        65536, 65536
      };
      ::setrlimit(RLIMIT_FSIZE, &limit);
      std::string why = idehost::saveFile(path, longer);
      ::write(fds[1], why.data(), why.size());
      ::_exit(0);
    }
    ::close(fds[1]);
    std::string why;
    char buf[256];
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) why.append(buf, static_cast<std::size_t>(n));
    ::close(fds[0]);
    ::waitpid(pid, nullptr, 0);
    EXPECT_EQ(why, "File too large");
    EXPECT_EQ(readFile(path), old);
    expectNoLeftovers(sandbox.root() + "/d", c.linked ? 2 : 1);
  }
}

TEST_F(SaveFileTest, TheHostNeverSavesOverAReadOnlyFile) {
  idehost::Host host({2, {}, {}});
  // Opened read-only, and made read-only after it was opened.
  std::string openedReadOnly = file("a/Unit1.pas", "aaa", 0444);
  std::string madeReadOnly = file("b/Unit1.pas", "bbb");
  ASSERT_TRUE(host.openFile(openedReadOnly));
  ASSERT_TRUE(host.openFile(madeReadOnly));
  ::chmod(madeReadOnly.c_str(), 0444);
  if (::geteuid() == 0) ::chmod(openedReadOnly.c_str(), 0644);  // the buffer stays read-only
  host.buffer(openedReadOnly)->replace("AAA", false);
  host.buffer(madeReadOnly)->replace("BBB", false);
  EXPECT_FALSE(host.saveChanged());
  EXPECT_EQ(readFile(openedReadOnly), "aaa");
  EXPECT_EQ(readFile(madeReadOnly), "bbb");
  EXPECT_EQ(boxes.texts(), (std::vector<std::string>{"Cannot write file " + openedReadOnly + ": the file is read-only.",
                                                     "Cannot write file " + madeReadOnly + ": the file is read-only."}));
  EXPECT_EQ(host.changedCount(), 2u);
  // Nor does it bring back a file removed while it was open.
  std::string removed = file("c/Unit1.pas", "ccc");
  ASSERT_TRUE(host.openFile(removed));
  host.buffer(removed)->replace("CCC", false);
  fs::remove(removed);
  EXPECT_FALSE(host.saveChanged());
  EXPECT_FALSE(fs::exists(removed));
  EXPECT_EQ(boxes.texts().back(), "Cannot write file " + removed + ": No such file or directory.");
  host.closeAll();
  EXPECT_FALSE(host.buffer(openedReadOnly));
}

TEST_F(SaveFileTest, ABufferReadsItsFileOnlyWhenAskedAndNoticesAChange) {
  idehost::Host host({2, {}, {}});
  std::string path = file("u.pas", "unit u;");
  ASSERT_TRUE(host.openFile(path));
  auto b = host.buffer(path);
  EXPECT_EQ(b->size(), 7u);
  writeFile(path, "unit u; // grown meanwhile");
  char text[16] = {};
  EXPECT_EQ(b->read(0, text, sizeof text), 7u);
  EXPECT_TRUE(b->damaged());
  b->replace("UNIT U;", false);
  EXPECT_FALSE(host.saveChanged());
  EXPECT_EQ(readFile(path), "unit u; // grown meanwhile");
  EXPECT_EQ(boxes.texts(), std::vector<std::string>{"Cannot write file " + path +
                                                    ": the file changed or could not be read while it was open."});
}

}  // namespace
