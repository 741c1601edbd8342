#include "ide/host/save_file.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/file.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <thread>
#include <vector>

#include "ide/host/host.h"
#include "platform/quoted_name.h"
#include "tests/test_support.h"

namespace {

namespace fs = std::filesystem;
using testing_support::aclOf;
using testing_support::kGroupObj;
using testing_support::kMask;
using testing_support::kNone;
using testing_support::kOther;
using testing_support::kUser;
using testing_support::kUserObj;
using testing_support::readFile;
using testing_support::writeFile;

// The step at which a child saving a file is stopped, and how.
const char* gStopAt = nullptr;
int gStopWith = 0;
void stopAtStep(const char* step) {
  if (gStopAt && std::strcmp(step, gStopAt) == 0) ::raise(gStopWith);
}

class SaveFileTest : public ::testing::Test {
 protected:
  SaveFileTest() { ::setenv("XDG_STATE_HOME", (sandbox.root() + "/state").c_str(), 1); }
  ~SaveFileTest() override {
    ::unsetenv("XDG_STATE_HOME");
    idehost::setSaveStepHook(nullptr);
  }
  // For tests that act as other users: TMPDIR may be a private folder.
  void shareWithOtherUsers() {
    sandbox.shareWithOtherUsers();
    ::setenv("XDG_STATE_HOME", (sandbox.root() + "/state").c_str(), 1);
  }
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
    std::string state = sandbox.root() + "/state/idehost";
    if (fs::exists(state)) {
      EXPECT_TRUE(fs::is_empty(state));
    }
  }
  // Runs `work` in a child process; its exit status, or 128 + the signal
  // that ended it.
  static int inChild(const std::function<int()>& work) {
    pid_t pid = ::fork();
    if (pid == 0) ::_exit(work());
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
  }
  // The backups of in-place saves in `folder` and in the state folder.
  std::vector<std::string> backupsBesideAndInTheStateFolder(const std::string& folder) {
    std::vector<std::string> found;
    for (const std::string& in : {folder, sandbox.root() + "/state/idehost"}) {
      std::error_code ec;
      for (const auto& e : fs::directory_iterator(in, ec))
        if (e.path().filename().string().ends_with(".idehost-backup")) found.push_back(e.path().string());
    }
    return found;
  }
  // Where an in-place save of the file at `path` keeps its backup, as a save
  // killed once its backup is complete shows; the backup is then removed.
  std::string backupOfAKilledSave(const std::string& path) {
    EXPECT_EQ(inChild([&] {
                gStopAt = "backup-flushed";
                gStopWith = SIGKILL;
                idehost::setSaveStepHook(stopAtStep);
                idehost::saveFile(path, "new text");
                return 0;
              }),
              128 + SIGKILL);
    auto found = backupsBesideAndInTheStateFolder(fs::path(path).parent_path().string());
    EXPECT_EQ(found.size(), 1u);
    if (found.size() != 1) return {};
    fs::remove(found[0]);
    return found[0];
  }
  static std::map<std::string, std::string> attributes(const std::string& path) {
    std::map<std::string, std::string> out;
    char names[4096];
    ssize_t n = ::listxattr(path.c_str(), names, sizeof names);
    for (ssize_t at = 0; at < n; at += static_cast<ssize_t>(std::strlen(names + at)) + 1) {
      char value[4096];
      ssize_t m = ::getxattr(path.c_str(), names + at, value, sizeof value);
      out[names + at] = std::string(value, static_cast<std::size_t>(std::max<ssize_t>(m, 0)));
    }
    return out;
  }
  testing_support::Sandbox sandbox;
  testing_support::BoxRecorder boxes;
};

// Makes this process's calls of the system call `nr` fail with `err`; with
// `flags`, only the calls whose argument `arg` holds one of them.
bool failSystemCall(int nr, int err, int arg = -1, std::uint32_t flags = 0) {
#if defined(__x86_64__)
  const std::uint32_t arch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
  const std::uint32_t arch = AUDIT_ARCH_AARCH64;
#else
  return false;
#endif
  std::vector<sock_filter> code = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, arch, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<std::uint32_t>(nr), 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  if (arg >= 0) {
    code.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, static_cast<std::uint32_t>(offsetof(seccomp_data, args) + 8 * arg)));
    code.push_back(BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, flags, 1, 0));
    code.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
  }
  code.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | static_cast<std::uint32_t>(err)));
  sock_fprog program{static_cast<unsigned short>(code.size()), code.data()};
  return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

// Makes this process's file systems refuse unnamed files (O_TMPFILE), as
// some do: openat with that flag fails with EOPNOTSUPP.
bool withoutUnnamedFiles() { return failSystemCall(__NR_openat, EOPNOTSUPP, 2, __O_TMPFILE & ~O_DIRECTORY); }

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

TEST_F(SaveFileTest, AFileSizeLimitTheNewTextExceedsLeavesTheFileUntouched) {
  // The new text does not fit the limit, the old one does; the limit is
  // found before the first write, on either way of saving.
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
    struct stat before = info(path);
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
    // Not a byte of it was written: its times are as they were.
    struct stat after = info(path);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    EXPECT_EQ(after.st_ctim.tv_sec, before.st_ctim.tv_sec);
    EXPECT_EQ(after.st_ctim.tv_nsec, before.st_ctim.tv_nsec);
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

TEST_F(SaveFileTest, ASaveStoppedAtAnyStepLeavesTheOldTextTheNewOneOrTheOldInItsBackup) {
  // The new text is shorter, so a file cut off between writing and
  // truncating would show the old tail after the new text.
  const std::string old(100000, 'o'), fresh = "the formatted text";
  enum Left { kOld, kNew, kAny };
  struct Case {
    const char* step;
    bool linked;     // written in place
    Left file;       // what the file holds after a kill at this step
    bool backup;     // the old text is in the backup
  };
  // Where a folder makes no unnamed file, the backup is written under
  // another name first.
  for (bool unnamed : {true, false})
  for (const auto& c : {Case{"temp-made", false, kOld, false}, Case{"temp-written", false, kOld, false},
                        Case{"temp-flushed", false, kOld, false}, Case{"renamed", false, kNew, false},
                        Case{"backup-made", true, kOld, false}, Case{"backup-copied", true, kOld, false},
                        Case{"backup-flushed", true, kOld, true},
                        Case{"overwrite", true, kOld, true}, Case{"truncate", true, kAny, true},
                        Case{"written", true, kNew, true}}) {
    for (int signal : {SIGKILL, SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
      if (!unnamed && !c.linked) continue;
      SCOPED_TRACE(std::string(c.step) + ", signal " + std::to_string(signal) + (unnamed ? "" : ", no unnamed files"));
      fs::remove_all(sandbox.root() + "/d");
      fs::remove_all(sandbox.root() + "/state");
      std::string path = file("d/Unit1.pas", old);
      if (c.linked) {
        ASSERT_EQ(::link(path.c_str(), (sandbox.root() + "/d/Link.pas").c_str()), 0);
      }
      std::string backup = path + ".idehost-backup";
      int status = inChild([&] {
        // As from a terminal, whatever runs the tests (nohup ignores SIGHUP).
        for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) ::signal(s, SIG_DFL);
        struct rlimit noCore {};
        ::setrlimit(RLIMIT_CORE, &noCore);
        if (!unnamed && !withoutUnnamedFiles()) return 3;
        gStopAt = c.step;
        gStopWith = signal;
        idehost::setSaveStepHook(stopAtStep);
        std::string why = idehost::saveFile(path, fresh);
        return why.empty() ? 0 : 1;
      });
      // Nothing can wait for a kill; the other signals wait until the save
      // is done and then end the process.
      EXPECT_EQ(status, 128 + signal);
      if (signal != SIGKILL) {
        EXPECT_EQ(readFile(path), fresh);
        expectNoLeftovers(sandbox.root() + "/d", c.linked ? 2 : 1);
        continue;
      }
      std::string text = readFile(path);
      if (c.file != kAny) {
        EXPECT_EQ(text, c.file == kOld ? old : fresh);
      }
      // Whatever is under the backup's name is the whole old text.
      if (fs::exists(backup)) {
        EXPECT_EQ(readFile(backup), old);
      }
      if (c.backup) {
        EXPECT_EQ(readFile(backup), old);
        struct stat st {};
        ASSERT_EQ(::stat(backup.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0400, 0400u);
      }
      // A backup left behind is never overwritten: the next save refuses
      // the file until the user has removed it.
      if (fs::exists(backup)) {
        EXPECT_EQ(idehost::saveFile(path, "another text"),
                  "an earlier save was interrupted and left the old text in " + backup +
                      "; compare it with the file, then remove it");
        EXPECT_EQ(readFile(path), text);
        fs::remove(backup);
      }
      // A new file left by a killed save holds nothing of the user's: the
      // next save takes its place.
      EXPECT_EQ(idehost::saveFile(path, fresh), "");
      EXPECT_EQ(readFile(path), fresh);
      expectNoLeftovers(sandbox.root() + "/d", c.linked ? 2 : 1);
    }
  }
}

TEST_F(SaveFileTest, TheBackupOfAnotherUsersFileIsReadableByItsOwnerAlone) {
  if (::geteuid() != 0) GTEST_SKIP() << "only the superuser can act as other users";
  shareWithOtherUsers();
  std::string path = file("d/Unit1.pas", "old text", 0666);
  ::chmod((sandbox.root() + "/d").c_str(), 0777);
  ASSERT_EQ(::chown(path.c_str(), 1000, 1000), 0);
  auto as = [](uid_t user) {
    return ::setgroups(0, nullptr) == 0 && ::setgid(user) == 0 && ::setuid(user) == 0;
  };
  // Another user, who may write the file, saves it and is killed half-way.
  int status = inChild([&] {
    if (!as(2000)) return 2;
    gStopAt = "backup-flushed";
    gStopWith = SIGKILL;
    idehost::setSaveStepHook(stopAtStep);
    idehost::saveFile(path, "new text");
    return 0;
  });
  ASSERT_EQ(status, 128 + SIGKILL);
  std::string backup = path + ".idehost-backup";
  EXPECT_EQ(readFile(backup), "old text");
  auto mayRead = [&](uid_t user) {
    return inChild([&] {
      if (!as(user)) return 2;
      int fd = ::open(backup.c_str(), O_RDONLY);
      return fd >= 0 ? 0 : 1;
    });
  };
  EXPECT_EQ(mayRead(1000), 0);
  EXPECT_EQ(mayRead(3000), 1);
}

TEST_F(SaveFileTest, AFileChangedSinceItWasReadIsRefused) {
  struct Case {
    const char* what;
    std::function<void(const std::string&)> change;
  };
  auto setTime = [](const std::string& path, long nanoseconds) {
    struct timespec times[2] = {{0, UTIME_OMIT}, {1700000000, nanoseconds}};
    ::utimensat(AT_FDCWD, path.c_str(), times, 0);
  };
  for (const auto& c : {Case{"appended to", [](const std::string& p) { writeFile(p, readFile(p) + "more"); }},
                        Case{"edited, same size", [&](const std::string& p) {
                               writeFile(p, "OLD TEXT");
                               setTime(p, 2);
                             }},
                        Case{"touched a nanosecond later", [&](const std::string& p) { setTime(p, 2); }},
                        Case{"rewritten, size and modification time kept",
                             [&](const std::string& p) {
                               // Until the clock shows the change: a change time is as fine as the clock.
                               timespec before = info(p).st_ctim;
                               do {
                                 writeFile(p, "OLD TEXT");
                                 setTime(p, 1);
                               } while (info(p).st_ctim.tv_sec == before.tv_sec && info(p).st_ctim.tv_nsec == before.tv_nsec);
                             }},
                        Case{"replaced by rename", [&](const std::string& p) {
                               std::string other = p + ".new";
                               writeFile(other, "old text");
                               setTime(other, 1);
                               fs::rename(other, p);
                             }}}) {
    for (bool linked : {false, true}) {
      // Before the save, and during it at the last moment before the old
      // text is replaced.
      for (const char* during : {"", linked ? "backup-flushed" : "temp-flushed"}) {
        SCOPED_TRACE(std::string(c.what) + (linked ? ", in place" : ", by rename") + (*during ? " during the save" : ""));
        fs::remove_all(sandbox.root() + "/d");
        std::string path = file("d/Unit1.pas", "old text");
        if (linked) {
          ASSERT_EQ(::link(path.c_str(), (sandbox.root() + "/d/Link.pas").c_str()), 0);
        }
        setTime(path, 1);
        struct stat st = info(path);
        idehost::FileIdentity read = idehost::identityOf(st);
        static std::function<void()> changeNow;
        changeNow = [&] { c.change(path); };
        if (*during) {
          gStopAt = during;
          idehost::setSaveStepHook([](const char* step) {
            if (std::strcmp(step, gStopAt) == 0) changeNow();
          });
        } else {
          changeNow();
        }
        std::string changed = readFile(path);
        if (*during) changed.clear();
        EXPECT_EQ(idehost::saveFile(path, "the formatted text", &read), idehost::kChangedWhileOpen);
        idehost::setSaveStepHook(nullptr);
        EXPECT_NE(readFile(path), "the formatted text");
        if (!*during) {
          EXPECT_EQ(readFile(path), changed);
        }
        expectNoLeftovers(sandbox.root() + "/d", linked ? 2 : 1);
      }
    }
  }
  // Unchanged, it is saved.
  std::string path = file("e/Unit1.pas", "old text");
  idehost::FileIdentity read = idehost::identityOf(info(path));
  EXPECT_EQ(idehost::saveFile(path, "the formatted text", &read), "");
}

TEST_F(SaveFileTest, ExtendedAttributesAndTheAclSurviveASave) {
  // user:1001:rw-, group::r--, mask rw-: the owning group may read only.
  const std::string acl = aclOf(
      {{kUserObj, 6, kNone}, {kUser, 6, 1001}, {kGroupObj, 4, kNone}, {kMask, 6, kNone}, {kOther, 0, kNone}});
  for (bool linked : {false, true}) {
    SCOPED_TRACE(linked ? "written in place" : "replaced by rename");
    fs::remove_all(sandbox.root() + "/d");
    std::string path = file("d/Unit1.pas", "old text", 0640);
    if (linked) {
      ASSERT_EQ(::link(path.c_str(), (sandbox.root() + "/d/Link.pas").c_str()), 0);
    }
    if (::setxattr(path.c_str(), "user.origin", "hand-made", 9, 0) != 0) {
      std::cout << "skipped: this file system keeps no extended attributes\n";
      return;
    }
    ASSERT_EQ(::setxattr(path.c_str(), "user.empty", "", 0, 0), 0);
    ASSERT_EQ(::setxattr(path.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0), 0) << std::strerror(errno);
    struct stat before = info(path);
    auto kept = attributes(path);
    ASSERT_EQ(kept.count("system.posix_acl_access"), 1u);
    EXPECT_EQ(idehost::saveFile(path, "the new text"), "");
    EXPECT_EQ(readFile(path), "the new text");
    struct stat after = info(path);
    EXPECT_EQ(after.st_ino != before.st_ino, !linked);
    EXPECT_EQ(after.st_mode, before.st_mode);  // the group bits show the mask: rw-, not widened
    EXPECT_EQ(attributes(path), kept);
    expectNoLeftovers(sandbox.root() + "/d", linked ? 2 : 1);
  }
}

TEST_F(SaveFileTest, AnAttributeTheNewFileCannotTakeSendsTheSaveInPlace) {
  if (::geteuid() != 0) GTEST_SKIP() << "only the superuser gives a file capabilities";
  shareWithOtherUsers();
  // File capabilities: their owner sees them, only the superuser may set them.
  std::string path = file("d/Unit1.pas", "old text", 0644);
  ASSERT_EQ(::chown(path.c_str(), 12345, 12345), 0);
  ASSERT_EQ(::chown((sandbox.root() + "/d").c_str(), 12345, 12345), 0);
  const std::uint32_t caps[5] = {0x02000000, 1u << 10, 0, 0, 0};
  ASSERT_EQ(::setxattr(path.c_str(), "security.capability", caps, sizeof caps, 0), 0) << std::strerror(errno);
  struct stat before = info(path);
  int status = inChild([&] {
    if (::setgid(12345) != 0 || ::setuid(12345) != 0) return 2;
    return idehost::saveFile(path, "the new text").empty() ? 0 : 1;
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(readFile(path), "the new text");
  EXPECT_EQ(info(path).st_ino, before.st_ino);
  expectNoLeftovers(sandbox.root() + "/d", 1);
}

TEST_F(SaveFileTest, AFileMountedOnItsOwnIsWrittenInPlace) {
  std::string source = file("d/Real.pas", "old text");
  std::string mounted = file("d/Mounted.pas", "other text");
  int status = inChild([&] {
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount(source.c_str(), mounted.c_str(), nullptr, MS_BIND, nullptr) != 0)
      return 3;
    return idehost::saveFile(mounted, "the new text").empty() ? 0 : 1;
  });
  if (status == 3) GTEST_SKIP() << "no bind mounts here";
  EXPECT_EQ(status, 0);
  EXPECT_EQ(readFile(source), "the new text");
  EXPECT_EQ(readFile(mounted), "other text");
  expectNoLeftovers(sandbox.root() + "/d", 2);
}

TEST_F(SaveFileTest, ANewFileAnotherSaveStillWritesIsLeftAlone) {
  std::string path = file("d/Unit1.pas", "old text");
  std::string tmp = sandbox.root() + "/d/.Unit1.pas.idehost-tmp";
  writeFile(tmp, "half");
  int fd = ::open(tmp.c_str(), O_RDONLY);
  ASSERT_EQ(::flock(fd, LOCK_EX), 0);
  EXPECT_EQ(idehost::saveFile(path, "new text"), "another program is saving it (" + tmp + " is in use)");
  EXPECT_EQ(readFile(path), "old text");
  EXPECT_EQ(readFile(tmp), "half");
  ::close(fd);
  EXPECT_EQ(idehost::saveFile(path, "new text"), "");
  expectNoLeftovers(sandbox.root() + "/d", 1);
}

TEST_F(SaveFileTest, ALinkStaysALinkAndItsTargetIsSaved) {
  std::string target = file("d/Unit1.pas", "old text");
  std::string link = sandbox.root() + "/d/Link.pas";
  ASSERT_EQ(::symlink("Unit1.pas", link.c_str()), 0);
  EXPECT_EQ(idehost::saveFile(link, "new text"), "");
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(readFile(target), "new text");
  expectNoLeftovers(sandbox.root() + "/d", 2);
}

std::string modeText(mode_t mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode));
  return text;
}

bool actAs(uid_t user, gid_t group) { return ::setgroups(0, nullptr) == 0 && ::setgid(group) == 0 && ::setuid(user) == 0; }

TEST_F(SaveFileTest, AFoldersDefaultAclGivesNoOneAccessToTheFileItsBackupOrItsNewFile) {
  if (::geteuid() != 0) GTEST_SKIP() << "only the superuser can act as other users";
  shareWithOtherUsers();
  const uid_t stranger = 1234;
  // The folder gives uid 1234 read access to every file made in it.
  std::string defaults = aclOf({{kUserObj, 7, kNone}, {kUser, 4, stranger}, {kGroupObj, 5, kNone}, {kMask, 5, kNone},
                                {kOther, 5, kNone}});
  struct Case {
    const char* what;
    bool linked;
    bool ownedByAnother;
  };
  for (const auto& c : {Case{"replaced by rename", false, false}, Case{"written in place", true, false},
                        Case{"another user's file, replaced by rename", false, true},
                        Case{"another user's file, written in place", true, true}}) {
    SCOPED_TRACE(c.what);
    fs::remove_all(sandbox.root() + "/d");
    std::string path = file("d/Unit1.pas", "old text", 0640);
    std::string folder = sandbox.root() + "/d";
    if (::setxattr(folder.c_str(), "system.posix_acl_default", defaults.data(), defaults.size(), 0) != 0)
      GTEST_SKIP() << "this file system keeps no ACLs: " << std::strerror(errno);
    if (c.linked) {
      ASSERT_EQ(::link(path.c_str(), (folder + "/Link.pas").c_str()), 0);
    }
    if (c.ownedByAnother) {
      ASSERT_EQ(::chown(path.c_str(), 12345, 12345), 0);
    }
    struct stat before = info(path);
    ASSERT_NE(inChild([&] { return actAs(stranger, stranger) && ::open(path.c_str(), O_RDONLY) < 0 ? 0 : 1; }), 1);
    // At every step, nothing of the save may be opened by the stranger.
    static std::function<void(const char*)> check;
    static std::vector<std::string> opened;
    opened.clear();
    check = [&](const char* step) {
      for (const std::string& name : {path, folder + "/.Unit1.pas.idehost-tmp", path + ".idehost-backup"}) {
        if (::access(name.c_str(), F_OK) != 0) continue;
        if (inChild([&] { return actAs(stranger, stranger) && ::open(name.c_str(), O_RDONLY | O_NONBLOCK) >= 0; }) != 0)
          opened.push_back(std::string(step) + ": " + name);
      }
    };
    idehost::setSaveStepHook([](const char* step) { check(step); });
    EXPECT_EQ(idehost::saveFile(path, "the new text"), "");
    idehost::setSaveStepHook(nullptr);
    EXPECT_EQ(opened, std::vector<std::string>{});
    EXPECT_EQ(readFile(path), "the new text");
    struct stat after = info(path);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(attributes(path), (std::map<std::string, std::string>{}));
    expectNoLeftovers(folder, c.linked ? 2 : 1);
  }
}

// Saves the file in a child acting as `user` (with `hook` as the save's step
// hook): the child's exit status and the save's answer.
std::pair<int, std::string> saveAs(uid_t user, const std::string& path, const std::string& bytes,
                                   idehost::SaveStepHook hook = nullptr) {
  int fds[2];
  if (::pipe(fds) != 0) return {-1, std::strerror(errno)};
  pid_t pid = ::fork();
  if (pid == 0) {
    if (!actAs(user, user)) ::_exit(2);
    idehost::setSaveStepHook(hook);
    std::string why = idehost::saveFile(path, bytes);
    ::_exit(::write(fds[1], why.data(), why.size()) == static_cast<ssize_t>(why.size()) ? 0 : 3);
  }
  ::close(fds[1]);
  std::string why;
  char buf[512];
  for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) why.append(buf, static_cast<std::size_t>(n));
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), why};
}

TEST_F(SaveFileTest, AUsersSaveKeepsTheSetIdBitsOrSaysTheyAreLost) {
  if (::geteuid() != 0) GTEST_SKIP() << "only the superuser can act as other users";
  shareWithOtherUsers();
  const uid_t user = 1234;
  const gid_t notTheirs = 2000;
  const std::string lostGroupBit =
      "saved, but the system cleared its set-group-ID bit when it was written, and this user may not set it again "
      "(mode 2705 is now 0705)";
  struct Case {
    mode_t mode;
    gid_t group;
    bool linked;  // written in place
    std::string why;
    mode_t after;
  };
  for (const auto& c : {Case{04755, user, true, "", 04755}, Case{02755, user, true, "", 02755},
                        Case{06775, user, true, "", 06775}, Case{06775, user, false, "", 06775},
                        Case{02705, notTheirs, true, lostGroupBit, 0705},
                        Case{02705, notTheirs, false, lostGroupBit, 0705}}) {
    SCOPED_TRACE(modeText(c.mode) + (c.linked ? ", in place" : ", by rename"));
    std::string folder = sandbox.root() + "/d";
    fs::remove_all(folder);
    std::string path = file("d/Unit1.pas", "old text");
    ASSERT_EQ(::chown(folder.c_str(), user, user), 0);
    ASSERT_EQ(::chown(path.c_str(), user, c.group), 0);
    ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);
    if (c.linked) {
      ASSERT_EQ(::link(path.c_str(), (folder + "/Link.pas").c_str()), 0);
    }
    auto [status, why] = saveAs(user, path, "new text");
    EXPECT_EQ(status, 0);
    EXPECT_EQ(why, c.why);
    EXPECT_EQ(readFile(path), "new text");
    EXPECT_EQ(info(path).st_mode & 07777, c.after);
    expectNoLeftovers(folder, c.linked ? 2 : 1);
  }
}

// A mode someone sets while the file is written is theirs: the set-id bits
// the write cleared are not put back over it, and the save says so. Root's
// write clears none: bits gone then went with that change alone.
const char* gChmodPath = nullptr;
mode_t gChmodTo = 0;
void chmodAtOverwrite(const char* step) {
  if (std::strcmp(step, "overwrite") == 0) ::chmod(gChmodPath, gChmodTo);
}

TEST_F(SaveFileTest, AModeChangedDuringAnInPlaceSaveStays) {
  if (::geteuid() != 0) GTEST_SKIP() << "only the superuser can act as other users";
  shareWithOtherUsers();
  const uid_t user = 1234, root = 0;
  struct Case {
    uid_t saver;
    mode_t mode, changedTo;
    std::string why;
  };
  for (const auto& c :
       {Case{user, 04755, 0700,
             "saved, but the system cleared its set-user-ID bit when it was written, and it was not set again: its "
             "mode was changed during the save (mode 4755 is now 0700)"},
        Case{user, 06775, 0770,
             "saved, but the system cleared its set-user-ID and set-group-ID bits when it was written, and they were "
             "not set again: its mode was changed during the save (mode 6775 is now 0770)"},
        Case{root, 04755, 0700,
             "saved, but its set-user-ID bit was cleared by a change of its mode during the save, which stays (mode "
             "4755 is now 0700)"},
        // `chmod u-s`: the mode the write of another user would leave.
        Case{root, 04755, 0755,
             "saved, but its set-user-ID bit was cleared by a change of its mode during the save, which stays (mode "
             "4755 is now 0755)"},
        Case{root, 06775, 0775,
             "saved, but its set-user-ID and set-group-ID bits were cleared by a change of its mode during the save, "
             "which stays (mode 6775 is now 0775)"}}) {
    SCOPED_TRACE(modeText(c.mode) + " to " + modeText(c.changedTo) + (c.saver == root ? " as root" : " as a user"));
    std::string folder = sandbox.root() + "/d";
    fs::remove_all(folder);
    std::string path = file("d/Unit1.pas", "old text");
    ASSERT_EQ(::chown(folder.c_str(), user, user), 0);
    ASSERT_EQ(::chown(path.c_str(), user, user), 0);
    ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);
    // A second link: the file is written in place.
    ASSERT_EQ(::link(path.c_str(), (folder + "/Link.pas").c_str()), 0);
    gChmodPath = path.c_str();
    gChmodTo = c.changedTo;
    auto [status, why] = saveAs(c.saver, path, "new text", chmodAtOverwrite);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(why, c.why);
    EXPECT_EQ(readFile(path), "new text");
    EXPECT_EQ(info(path).st_mode & 07777, c.changedTo);
    expectNoLeftovers(folder, 2);
  }
}

TEST_F(SaveFileTest, WithoutAclsTheBackupIsReadableByNoGroupTheFileExcludes) {
  if (::geteuid() != 0) GTEST_SKIP() << "only the superuser can act as other users";
  shareWithOtherUsers();
  // The file is uid 1000's; uid 2000 of group 2000, who may write it, saves it.
  struct Case {
    mode_t mode;
    gid_t group;
    mode_t backup;  // what the backup gives its group and others
  };
  for (const auto& c : {// The backup can be given the file's group: as the file.
                        Case{0660, 2000, 0040},
                        // It cannot: the file's group, now among its others,
                        // may read it only when the file lets both read.
                        Case{0646, 1000, 0004}, Case{0646, 3000, 0004}, Case{0606, 3000, 0000}}) {
    SCOPED_TRACE(modeText(c.mode) + ", group " + std::to_string(c.group));
    std::string folder = sandbox.root() + "/r";
    fs::remove_all(folder);
    fs::create_directories(folder);
    // A file system without ACLs, in a mount namespace of the test's own.
    int status = inChild([&] {
      if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
          ::mount("none", folder.c_str(), "ramfs", 0, nullptr) != 0)
        return 100;
      ::chmod(folder.c_str(), 0777);
      std::string path = folder + "/Unit1.pas";
      writeFile(path, "old text");
      if (::link(path.c_str(), (folder + "/Link.pas").c_str()) != 0 || ::chown(path.c_str(), 1000, c.group) != 0 ||
          ::chmod(path.c_str(), c.mode) != 0)
        return 101;
      // Killed half-way, so the backup stays for a look.
      int saved = inChild([&] {
        if (!actAs(2000, 2000)) return 2;
        gStopAt = "backup-flushed";
        gStopWith = SIGKILL;
        idehost::setSaveStepHook(stopAtStep);
        idehost::saveFile(path, "new text");
        return 0;
      });
      struct stat st {};
      if (saved != 128 + SIGKILL || ::stat((path + ".idehost-backup").c_str(), &st) != 0) return 102;
      return static_cast<int>(st.st_mode & 0077);
    });
    if (status == 100) GTEST_SKIP() << "no mount namespace or ramfs here";
    EXPECT_EQ(status, static_cast<int>(c.backup));
  }
}

TEST_F(SaveFileTest, ANameInTheWayThatIsNoFileOfOursIsLeftAloneAndTheFileRefused) {
  struct Kind {
    const char* what;
    std::function<void(const std::string&)> make;
    bool (*is)(const fs::path&);
    bool needsRoot = false;
  };
  const Kind kinds[] = {
      // Neither the running user's nor the file's owner's: no save made it.
      {"another user's file",
       [](const std::string& p) {
         writeFile(p, "planted");
         ASSERT_EQ(::chown(p.c_str(), 1234, 1234), 0);
       },
       [](const fs::path& p) { return fs::is_regular_file(fs::symlink_status(p)) && readFile(p) == "planted"; }, true},
      {"a FIFO", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0666), 0); },
       [](const fs::path& p) { return fs::is_fifo(fs::symlink_status(p)); }},
      {"a directory", [](const std::string& p) { fs::create_directory(p); },
       [](const fs::path& p) { return fs::is_directory(fs::symlink_status(p)); }},
      {"a symbolic link", [](const std::string& p) { fs::create_symlink("Unit1.pas", p); },
       [](const fs::path& p) { return fs::is_symlink(fs::symlink_status(p)); }},
  };
  struct Where {
    const char* what;
    std::string name;  // empty: the backup's name in the state folder
    bool linked;
  };
  // A folder name with a line break shows how the name is printed.
  for (const std::string& dir : {std::string("d"), std::string("d\nx")})
  for (const auto& kind : kinds)
  for (const auto& where : {Where{"the new file's name", ".Unit1.pas.idehost-tmp", false},
                            Where{"the backup's name", "Unit1.pas.idehost-backup", false},
                            Where{"the backup's name, in place", "Unit1.pas.idehost-backup", true},
                            Where{"the backup's name in the state folder", "", true}}) {
    // A name too long for a sibling sends the backup to the state folder.
    const bool inState = where.name.empty();
    const std::string name = inState ? std::string(247, 'u') + ".pas" : "Unit1.pas";
    SCOPED_TRACE(std::string(kind.what) + " at " + where.what + " in " + dir);
    if (kind.needsRoot && ::geteuid() != 0) {
      std::cout << "skipped " << kind.what << ": only the superuser can give a file to another user\n";
      continue;
    }
    fs::remove_all(sandbox.root() + "/" + dir);
    fs::remove_all(sandbox.root() + "/state");
    std::string path = file(dir + "/" + name, "old text");
    std::string folder = sandbox.root() + "/" + dir;
    if (where.linked) {
      ASSERT_EQ(::link(path.c_str(), (folder + "/Link.pas").c_str()), 0);
    }
    std::string inTheWay = inState ? backupOfAKilledSave(path) : folder + "/" + where.name;
    ASSERT_FALSE(inTheWay.empty());
    ASSERT_EQ(readFile(path), "old text");
    kind.make(inTheWay);
    std::string expected = platform::quotedName(inTheWay) + " is " + kind.what + ", not a file idehost made; it is left alone";
    // Nothing may wait on it: a run that hangs is ended by the alarm.
    std::string out = sandbox.root() + "/why";
    int status = inChild([&] {
      ::alarm(20);
      idehost::removeLeftoverTemp(path);
      std::string why = idehost::leftoverBackup(path) + "|" + idehost::saveFile(path, "new text");
      writeFile(out, why);
      return 0;
    });
    ASSERT_EQ(status, 0);
    bool atBackup = inState || where.name.ends_with("backup");
    EXPECT_EQ(readFile(out), (atBackup ? expected : "") + "|" + expected);
    EXPECT_EQ(readFile(path), "old text");
    EXPECT_TRUE(kind.is(inTheWay));
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()),
              (where.linked ? 2 : 1) + (inState ? 0 : 1));
  }
}

TEST_F(SaveFileTest, ABackupInUseByAnotherSaveIsNotCalledInterrupted) {
  struct Case {
    const char* what;
    std::string name;
  };
  // A name too long for a sibling sends the backup to the state folder.
  for (const auto& c : {Case{"beside the file", "Unit1.pas"}, Case{"in the state folder", std::string(247, 'u') + ".pas"}}) {
    SCOPED_TRACE(c.what);
    fs::remove_all(sandbox.root() + "/d");
    std::string path = file("d/" + c.name, "old text");
    ASSERT_EQ(::link(path.c_str(), (sandbox.root() + "/d/Link.pas").c_str()), 0);
    pid_t pid = ::fork();
    if (pid == 0) {
      gStopAt = "backup-flushed";
      gStopWith = SIGSTOP;
      idehost::setSaveStepHook(stopAtStep);
      ::_exit(idehost::saveFile(path, "new text").empty() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, WUNTRACED), pid);
    ASSERT_TRUE(WIFSTOPPED(status));
    auto backups = backupsBesideAndInTheStateFolder(sandbox.root() + "/d");
    ASSERT_EQ(backups.size(), 1u);
    const std::string backup = backups[0];
    EXPECT_EQ(backup.starts_with(sandbox.root() + "/state/"), c.name != "Unit1.pas") << backup;
    std::string inUse = "it is being saved by another program (" + platform::quotedName(backup) + " is in use)";
    EXPECT_EQ(idehost::leftoverBackup(path), inUse);
    EXPECT_EQ(idehost::saveFile(path, "other text"), inUse);
    EXPECT_EQ(readFile(path), "old text");
    ::kill(pid, SIGCONT);
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(readFile(path), "new text");
    EXPECT_EQ(idehost::leftoverBackup(path), "");
    expectNoLeftovers(sandbox.root() + "/d", 2);
  }
}

TEST_F(SaveFileTest, ALockThatCannotBeTakenRefusesTheFile) {
  // Other runs tell a file a save still uses by its lock: without one, the
  // save does not go on.
  struct Case {
    const char* what;
    bool linked;
    std::string why;
  };
  std::string folder = sandbox.root() + "/d";
  for (const auto& c : {Case{"replaced by rename", false, folder + "/.Unit1.pas.idehost-tmp cannot be locked: No locks available"},
                        Case{"written in place", true, "cannot make a backup copy: No locks available"}}) {
    SCOPED_TRACE(c.what);
    fs::remove_all(folder);
    std::string path = file("d/Unit1.pas", "old text");
    if (c.linked) {
      ASSERT_EQ(::link(path.c_str(), (folder + "/Link.pas").c_str()), 0);
    }
    std::string out = sandbox.root() + "/why";
    int status = inChild([&] {
      if (!failSystemCall(__NR_flock, ENOLCK)) return 3;
      writeFile(out, idehost::saveFile(path, "new text"));
      return 0;
    });
    if (status == 3) GTEST_SKIP() << "no seccomp filters here";
    ASSERT_EQ(status, 0);
    EXPECT_EQ(readFile(out), c.why);
    EXPECT_EQ(readFile(path), "old text");
    expectNoLeftovers(folder, c.linked ? 2 : 1);
  }
}

TEST_F(SaveFileTest, ABackupThatComesAndGoesDuringASaveRefusesTheFile) {
  std::string path = file("d/Unit1.pas", "old text");
  std::string folder = sandbox.root() + "/d", backup = path + ".idehost-backup";
  ASSERT_EQ(::link(path.c_str(), (folder + "/Link.pas").c_str()), 0);
  int probe = ::open(folder.c_str(), O_TMPFILE | O_RDWR, 0600);
  if (probe < 0) GTEST_SKIP() << "no unnamed files here";
  ::close(probe);
  // Other runs make their backups as a save does, locked before named, and
  // remove them again, as fast as they can.
  std::atomic<bool> stop{false};
  std::thread others([&] {
    char self[64];
    while (!stop) {
      int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR, 0600);
      ::flock(fd, LOCK_EX);
      std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
      if (::linkat(AT_FDCWD, self, AT_FDCWD, backup.c_str(), AT_SYMLINK_FOLLOW) == 0) ::unlink(backup.c_str());
      ::close(fd);
    }
  });
  std::string inUse = "it is being saved by another program (" + backup + " is in use)";
  int refused = 0;
  for (int attempt = 0; attempt < 1000 && !HasFailure(); ++attempt) {
    writeFile(path, "old text");
    std::string why = idehost::saveFileInPlace(path, "new text");
    // Done only with the new text in the file; refused, with the old text.
    if (why.empty()) {
      EXPECT_EQ(readFile(path), "new text") << "attempt " << attempt;
    } else {
      ++refused;
      EXPECT_EQ(why, inUse);
      EXPECT_EQ(readFile(path), "old text");
    }
  }
  stop = true;
  others.join();
  EXPECT_GT(refused, 0) << "the other runs never met the save";
}

// Sets or clears a file's append-only flag; false where the file system
// has none.
bool setAppendOnly(const std::string& path, bool on) {
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  int flags = 0;
  bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  flags = on ? flags | FS_APPEND_FL : flags & ~FS_APPEND_FL;
  done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  ::close(fd);
  return done;
}

TEST_F(SaveFileTest, AnAppendOnlyFolderGetsNothingThatCannotBeRemoved) {
  std::string folder = sandbox.root() + "/d", state = sandbox.root() + "/state/idehost";
  fs::create_directories(state);
  struct Unlock {
    std::vector<std::string> folders;
    ~Unlock() {
      for (const auto& f : folders) setAppendOnly(f, false);
    }
  } unlock{{folder, state}};
  struct Case {
    const char* what;
    bool linked;
    const char* during;  // the step at which the folder becomes append-only; none: from the start
    bool stateToo;       // the state folder is append-only as well
  };
  for (const auto& c : {Case{"replaced by rename", false, nullptr, false}, Case{"written in place", true, nullptr, false},
                        Case{"no folder for a backup", true, nullptr, true},
                        Case{"made append-only before the rename", false, "temp-flushed", false},
                        Case{"made append-only before the backup is removed", true, "written", false}}) {
    SCOPED_TRACE(c.what);
    setAppendOnly(folder, false);
    setAppendOnly(state, false);
    fs::remove_all(folder);
    std::string path = file("d/Unit1.pas", "old text");
    if (c.linked) {
      ASSERT_EQ(::link(path.c_str(), (folder + "/Link.pas").c_str()), 0);
    }
    if (!c.during && !setAppendOnly(folder, true))
      GTEST_SKIP() << "this file system or user cannot make a folder append-only";
    if (c.stateToo) {
      ASSERT_TRUE(setAppendOnly(state, true));
    }
    static std::string lockNow;
    lockNow = c.during ? folder : "";
    gStopAt = c.during;
    if (c.during)
      idehost::setSaveStepHook([](const char* step) {
        if (std::strcmp(step, gStopAt) == 0) setAppendOnly(lockNow, true);
      });
    std::string why = idehost::saveFile(path, "new text");
    idehost::setSaveStepHook(nullptr);
    gStopAt = nullptr;
    std::string tmp = folder + "/.Unit1.pas.idehost-tmp", backup = path + ".idehost-backup";
    if (!c.during) {
      EXPECT_EQ(why, c.stateToo ? "no room for a backup copy: Operation not permitted" : "");
      EXPECT_EQ(readFile(path), c.stateToo ? "old text" : "new text");
      expectNoLeftovers(folder, c.linked ? 2 : 1);
    } else if (!c.linked) {
      EXPECT_EQ(why, "Operation not permitted; its new file " + tmp +
                         " could not be removed: Operation not permitted");
      EXPECT_EQ(readFile(path), "old text");
    } else {
      EXPECT_EQ(why, "saved, but its backup " + backup +
                         " could not be removed: Operation not permitted; it holds the old text and is safe to remove");
      EXPECT_EQ(readFile(path), "new text");
      EXPECT_EQ(readFile(backup), "old text");
    }
  }
}

TEST_F(SaveFileTest, AChangeRightAfterASaveIsNotTakenForTheSavedText) {
  for (bool linked : {false, true}) {
    SCOPED_TRACE(linked ? "written in place" : "replaced by rename");
    fs::remove_all(sandbox.root() + "/d");
    std::string path = file("d/Unit1.pas", "old text");
    if (linked) {
      ASSERT_EQ(::link(path.c_str(), (sandbox.root() + "/d/Link.pas").c_str()), 0);
    }
    idehost::Host host({2, {}, {}});
    ASSERT_TRUE(host.openFile(path));
    host.buffer(path)->replace("new text", false);
    // Another program writes the file the moment the save is done.
    static std::string changed;
    changed = path;
    gStopAt = linked ? "written" : "renamed";
    idehost::setSaveStepHook([](const char* step) {
      if (std::strcmp(step, gStopAt) == 0) writeFile(changed, "their text");
    });
    EXPECT_TRUE(host.saveChanged());
    idehost::setSaveStepHook(nullptr);
    gStopAt = nullptr;
    host.buffer(path)->replace("newer text", false);
    EXPECT_FALSE(host.saveChanged());
    EXPECT_EQ(readFile(path), "their text");
    ASSERT_FALSE(boxes.texts().empty());
    EXPECT_EQ(boxes.texts().back(), "Cannot write file " + path + ": " + idehost::kChangedWhileOpen + ".");
  }
}

}  // namespace

namespace {

// Where no backup fits beside the file, it goes to the user's state folder:
// one made private to the user, never one another user may change, and
// none at all when the user has no state folder; the file is then refused.
TEST_F(SaveFileTest, TheStateFolderIsPrivateOrNotUsed) {
  shareWithOtherUsers();  // a child acts as a user without a home folder
  const std::string state = sandbox.root() + "/state", folder = state + "/idehost";
  struct Case {
    const char* what;
    std::function<void()> make;
    std::string why;  // empty: saved
    bool noHome;
  };
  for (const Case& c :
       {Case{"made by the save", [] {}, "", false},
        Case{"writable by every user", [&] {
               fs::create_directories(folder);
               ::chmod(folder.c_str(), 0777);
             },
             "no room for a backup copy: the folder " + folder + " may be written by other users (mode 0777)", false},
        Case{"no home folder", [] {},
             "no room for a backup copy: no folder for backups can be found: XDG_STATE_HOME is not set, HOME is not "
             "set, and the user database has no entry for uid 4321",
             true}}) {
    SCOPED_TRACE(c.what);
    if (c.noHome && ::geteuid() != 0) continue;
    fs::remove_all(state);
    fs::remove_all(sandbox.root() + "/d");
    // A name too long for a backup beside it; a second link keeps it in place.
    std::string path = file("d/" + std::string(247, 'u') + ".pas", "old text");
    ASSERT_EQ(::link(path.c_str(), (sandbox.root() + "/d/Link.pas").c_str()), 0);
    c.make();
    std::string out = sandbox.root() + "/why";
    ::unlink(out.c_str());
    if (c.noHome) {
      ASSERT_EQ(::chown(path.c_str(), 4321, 4321), 0);
      ASSERT_EQ(::chown(sandbox.root().c_str(), 4321, 4321), 0);
    }
    int status = inChild([&] {
      if (c.noHome) {
        ::unsetenv("XDG_STATE_HOME");
        ::unsetenv("HOME");
        if (::setgroups(0, nullptr) != 0 || ::setgid(4321) != 0 || ::setuid(4321) != 0) return 2;
      }
      writeFile(out, idehost::saveFileInPlace(path, "new text"));
      return 0;
    });
    if (c.noHome) {
      ASSERT_EQ(::chown(sandbox.root().c_str(), 0, 0), 0);
    }
    ASSERT_EQ(status, 0);
    EXPECT_EQ(readFile(out), c.why);
    EXPECT_EQ(readFile(path), c.why.empty() ? "new text" : "old text");
    struct stat st {};
    if (c.why.empty()) {
      for (const std::string& made : {state, folder}) {
        ASSERT_EQ(::stat(made.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0700u) << made;
      }
    }
    EXPECT_FALSE(c.noHome && fs::exists(state));
  }
}

// A backup in the state folder is made, found and removed in exactly the
// folder that was checked: a link on the way swapped meanwhile between the
// user's private folder and one that others may write never gets a backup
// made in the other folder.
std::atomic<int> gStrayBackups = 0;
std::string gOpenStateFolder;
void countStrayBackups(const char* step) {
  if (std::strcmp(step, "backup-flushed") == 0 && !fs::is_empty(gOpenStateFolder)) ++gStrayBackups;
}

TEST_F(SaveFileTest, ABackupIsMadeOnlyInTheStateFolderThatWasChecked) {
  const std::string own = sandbox.root() + "/own", open = sandbox.root() + "/open";
  const std::string link = sandbox.root() + "/state-link";
  fs::create_directories(own + "/idehost");
  fs::create_directories(open + "/idehost");
  ::chmod((own + "/idehost").c_str(), 0700);
  ::chmod((open + "/idehost").c_str(), 0777);
  ASSERT_EQ(::symlink(own.c_str(), link.c_str()), 0);
  ::setenv("XDG_STATE_HOME", link.c_str(), 1);
  // A name too long for a backup beside it; a second link keeps it in place.
  std::string path = file("d/" + std::string(247, 'u') + ".pas", "old text");
  ASSERT_EQ(::link(path.c_str(), (sandbox.root() + "/d/Link.pas").c_str()), 0);
  gStrayBackups = 0;
  gOpenStateFolder = open + "/idehost";
  idehost::setSaveStepHook(countStrayBackups);
  auto swapper = std::make_optional<testing_support::LinkSwapper>(link, own, open);
  const std::string refused = "no room for a backup copy: the folder " + link + "/idehost may be written by other "
                              "users (mode 0777)";
  int saved = 0, refusals = 0;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  for (int run = 0; (run < 200 || saved == 0 || refusals == 0) && std::chrono::steady_clock::now() < deadline; ++run) {
    std::string text = "text " + std::to_string(run);
    std::string why = idehost::saveFileInPlace(path, text);
    if (why.empty() && readFile(path) == text) ++saved;
    else if (why == refused) ++refusals;
    else ADD_FAILURE() << "said: " << why;
  }
  swapper.reset();
  idehost::setSaveStepHook(nullptr);
  EXPECT_EQ(gStrayBackups, 0) << "a backup was made in the folder others may write";
  EXPECT_TRUE(fs::is_empty(open + "/idehost"));
  EXPECT_TRUE(fs::is_empty(own + "/idehost"));
  EXPECT_GT(saved, 0);
  EXPECT_GT(refusals, 0);
}

}  // namespace
