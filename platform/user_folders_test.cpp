#include "platform/user_folders.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>

#include "tests/test_support.h"

namespace {

// Sets (or, with nullopt, unsets) an environment variable for its life.
class EnvVar {
 public:
  EnvVar(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) ::setenv(name, value->c_str(), 1);
    else ::unsetenv(name);
  }
  ~EnvVar() {
    if (old_) ::setenv(name_, old_->c_str(), 1);
    else ::unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(UserFoldersTest, FollowTheBaseDirectoryRules) {
  const struct passwd* entry = ::getpwuid(::geteuid());
  if (!entry || !entry->pw_dir || entry->pw_dir[0] != '/') GTEST_SKIP() << "the user database gives no home folder";
  const std::string passwdHome = entry->pw_dir;
  using Value = std::optional<std::string>;
  struct Case {
    const char* what;
    Value own;  // XDG_CONFIG_HOME, XDG_STATE_HOME
    Value home;
    std::string base;  // the home folder the result lies below, or the variable's value
    bool belowHome;
  };
  for (const Case& c : {Case{"absolute variable", "/srv/own", "/h", "/srv/own", false},
                        Case{"relative variable", "own", "/h", "/h", true},
                        Case{"empty variable", "", "/h", "/h", true},
                        Case{"no variable", std::nullopt, "/h", "/h", true},
                        Case{"no variable, no HOME", std::nullopt, std::nullopt, passwdHome, true},
                        Case{"relative variable, relative HOME", "own", "h", passwdHome, true},
                        Case{"empty HOME", std::nullopt, "", passwdHome, true},
                        Case{"trailing slashes", "/srv/own//", "/h/", "/srv/own", false},
                        Case{"HOME at the root", std::nullopt, "/", "", true}}) {
    SCOPED_TRACE(c.what);
    EnvVar config("XDG_CONFIG_HOME", c.own), state("XDG_STATE_HOME", c.own), home("HOME", c.home);
    platform::UserFolder configFolder = platform::configFolder(), stateFolder = platform::stateFolder();
    EXPECT_EQ(configFolder.path, c.belowHome ? c.base + "/.config" : c.base);
    EXPECT_EQ(stateFolder.path, c.belowHome ? c.base + "/.local/state" : c.base);
    EXPECT_EQ(configFolder.error, "");
  }
}

// A user without an entry in the user database, and without absolute HOME
// and XDG variables, has no folder: why is said, and nothing is guessed.
TEST(UserFoldersTest, WithoutAnyHomeFolderNoneIsFoundAndWhyIsSaid) {
  if (::geteuid() != 0) GTEST_SKIP() << "only the superuser can act as a user without an entry";
  ASSERT_EQ(::getpwuid(4321), nullptr) << "uid 4321 must have no entry";
  struct Case {
    std::optional<std::string> own, home;
    std::string config, state;
  };
  const std::string noEntry = "and the user database has no entry for uid 4321";
  for (const Case& c :
       {Case{std::nullopt, std::nullopt, "XDG_CONFIG_HOME is not set, HOME is not set, " + noEntry,
             "XDG_STATE_HOME is not set, HOME is not set, " + noEntry},
        Case{"tmp", "tmp", "XDG_CONFIG_HOME is \"tmp\", not an absolute path, HOME is \"tmp\", not an absolute path, " + noEntry,
             "XDG_STATE_HOME is \"tmp\", not an absolute path, HOME is \"tmp\", not an absolute path, " + noEntry}}) {
    EnvVar config("XDG_CONFIG_HOME", c.own), state("XDG_STATE_HOME", c.own), home("HOME", c.home);
    pid_t pid = ::fork();
    if (pid == 0) {
      if (::setgid(4321) != 0 || ::setuid(4321) != 0) ::_exit(2);
      platform::UserFolder configFolder = platform::configFolder(), stateFolder = platform::stateFolder();
      bool ok = configFolder.path.empty() && configFolder.error == c.config && stateFolder.path.empty() &&
                stateFolder.error == c.state;
      if (!ok) std::fprintf(stderr, "said: %s | %s\n", configFolder.error.c_str(), stateFolder.error.c_str());
      ::_exit(ok ? 0 : 1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
}

TEST(UserFoldersTest, APrivateFolderIsMadeForTheUserAloneAndAnotherIsRefused) {
  testing_support::Sandbox sandbox;
  const std::string made = sandbox.root() + "/a/b";
  EXPECT_EQ(platform::makePrivateFolder(made), "");
  for (const std::string& folder : {sandbox.root() + "/a", made}) {
    struct stat st {};
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u) << folder;
  }
  struct Case {
    const char* what;
    std::function<void(const std::string&)> make;
    std::string why, whyInside;  // for the folder, and for one made inside it
  };
  const std::string folder = sandbox.root() + "/shared", inner = folder + "/inner";
  const std::string inside = "the folder " + inner + " lies in " + folder;
  for (const Case& c : {Case{"writable by others, sticky", [](const std::string& f) { ::chmod(f.c_str(), 01777); },
                             "the folder " + folder + " may be written by other users (mode 1777)", ""},
                        Case{"writable by others", [](const std::string& f) { ::chmod(f.c_str(), 0777); },
                             "the folder " + folder + " may be written by other users (mode 0777)",
                             inside + ", which every user may write"},
                        Case{"writable by its group", [](const std::string& f) { ::chmod(f.c_str(), 0770); },
                             "the folder " + folder + " may be written by other users (mode 0770)", ""},
                        Case{"another user's", [](const std::string& f) { ASSERT_EQ(::chown(f.c_str(), 1234, 1234), 0); },
                             "the folder " + folder + " belongs to another user (uid 1234)",
                             inside + ", which belongs to another user (uid 1234)"}}) {
    SCOPED_TRACE(c.what);
    if (std::string(c.what) == "another user's" && ::geteuid() != 0) continue;
    ::rmdir(inner.c_str());
    ::rmdir(folder.c_str());
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    c.make(folder);
    EXPECT_EQ(platform::makePrivateFolder(folder), c.why);
    EXPECT_EQ(platform::makePrivateFolder(inner), c.whyInside);
    // Nothing is made in a folder before it has passed.
    EXPECT_EQ(std::filesystem::exists(inner), c.whyInside.empty());
  }
  // A folder that cannot be made is named, quoted when its name holds a
  // control character.
  const std::string file = sandbox.root() + "/f\nile";
  testing_support::writeFile(file, "");
  EXPECT_EQ(platform::makePrivateFolder(file + "/sub"),
            "cannot make the folder \"" + sandbox.root() + "/f\\nile/sub\" (Not a directory)");
}

// A link on the way is followed only when no user other than the running
// one or the superuser can replace it: not another user's link, nor one in
// a folder whose group or others may write it without the sticky bit. The
// folder reached is the one checked; nothing is made behind a refused link.
TEST(UserFoldersTest, ALinkOnTheWayIsFollowedOnlyWhenNoOtherUserCanReplaceIt) {
  testing_support::Sandbox sandbox;
  const uid_t self = ::geteuid();
  const std::string target = sandbox.root() + "/target", holder = sandbox.root() + "/holder";
  const std::string link = holder + "/link";
  ASSERT_EQ(::mkdir(target.c_str(), 0700), 0);
  testing_support::writeFile(target + "/registry.db", "");
  struct Case {
    const char* what;
    mode_t holderMode;
    uid_t linkOwner;
    bool fileLink;    // the link is the file's own name, not a folder on the way
    std::string why;  // empty: followed
  };
  const std::string through = "the folder " + link + "/sub is reached through the link " + link;
  for (const Case& c : {
           Case{"the user's own link in its own folder", 0700, self, false, ""},
           Case{"the superuser's link in a sticky folder every user may write", 01777, 0, false, ""},
           Case{"the user's own link in a sticky folder its group may write", 01770, self, false, ""},
           Case{"another user's link in a sticky folder every user may write", 01777, 1234, false,
                through + ", which belongs to another user (uid 1234)"},
           Case{"another user's link in the user's own folder", 0700, 1234, false,
                through + ", which belongs to another user (uid 1234)"},
           Case{"the user's own link in a folder its group may write", 0770, self, false,
                through + ", in a folder other users may write (mode 0770)"},
           Case{"another user's link as the file's name", 0700, 1234, true,
                "the link " + link + " belongs to another user (uid 1234)"},
           Case{"the user's own link as the file's name, in a folder its group may write", 0770, self, true,
                "the link " + link + " lies in a folder other users may write (mode 0770)"},
           Case{"the user's own link as the file's name", 0700, self, true, ""},
       }) {
    SCOPED_TRACE(c.what);
    if (c.linkOwner != self && self != 0) continue;  // only the superuser can give a link away
    std::filesystem::remove_all(holder);
    std::filesystem::remove_all(target + "/sub");
    ASSERT_EQ(::mkdir(holder.c_str(), 0700), 0);
    ASSERT_EQ(::symlink(c.fileLink ? (target + "/registry.db").c_str() : target.c_str(), link.c_str()), 0);
    ASSERT_EQ(::lchown(link.c_str(), c.linkOwner, static_cast<gid_t>(-1)), 0);
    ASSERT_EQ(::chmod(holder.c_str(), c.holderMode), 0);
    platform::PrivateFolder opened = c.fileLink ? platform::PrivateFolder::holding(link, true)
                                                : platform::PrivateFolder::open(link + "/sub", true);
    EXPECT_EQ(opened.why(), c.why);
    EXPECT_EQ(opened.ok(), c.why.empty());
    if (c.fileLink) {
      if (opened.ok()) { EXPECT_EQ(opened.name(), "registry.db"); }
      continue;
    }
    EXPECT_EQ(std::filesystem::exists(target + "/sub"), c.why.empty()) << "made behind the link only when it is followed";
    if (!opened.ok()) continue;
    // What is opened through it lies in the folder the link led to.
    struct stat reached {}, made {};
    ASSERT_EQ(::stat(opened.reach(".").c_str(), &reached), 0);
    ASSERT_EQ(::stat((target + "/sub").c_str(), &made), 0);
    EXPECT_TRUE(reached.st_ino == made.st_ino && reached.st_dev == made.st_dev);
  }
}

}  // namespace
