/*
 * Tests how the settings and state folders are chosen from the environment and the user database,
 * and which folders and links PrivateFolder accepts. The tests are mostly tables whose rounds lay
 * out real folders, owners and modes in a sandbox, open a path and compare why() with the exact
 * text, empty meaning accepted. Where a folder is opened, device and inode numbers show that it is
 * the expected one. Rows that need files of other users run only as the superuser and are skipped
 * otherwise.
 */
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

#include "platform/quoted_name.h"
#include "tests/test_support.h"

namespace {

// Sets (or, with nullopt, unsets) an environment variable for its life.
class EnvVar {
 public:
  // The name is kept as a bare pointer, so it must outlive the object; the tests pass string
  // literals. The old value is copied before setenv(), which may invalidate what getenv()
  // returned.
  EnvVar(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) ::setenv(name, value->c_str(), 1);
    else ::unsetenv(name);
  }
  // An old value that was empty is set again as empty, while a variable that did not exist is
  // removed; the optional keeps the two apart.
  ~EnvVar() {
    if (old_) ::setenv(name_, old_->c_str(), 1);
    else ::unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(UserFoldersTest, FollowTheBaseDirectoryRules) {
  // The same lookup by effective uid that homeOfUser() makes, so the fallback rows can name the
  // folder they expect. Without an absolute home folder here those rows would have no result to
  // compare.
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
  // The last two rows are about slashes: "/srv/own//" loses those at its end, and a HOME of "/"
  // counts as an empty base, so the result is "/.config" and not "//.config". A relative variable
  // is passed over like an unset one, and the search goes on to the next source.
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
    // Both XDG variables get the same value, so one row covers both functions. The three objects
    // live until the end of the round and then put the old values back.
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
  // The expected texts rest on this uid having no entry; with one, homeOfUser() could return a
  // folder.
  ASSERT_EQ(::getpwuid(4321), nullptr) << "uid 4321 must have no entry";
  struct Case {
    std::optional<std::string> own, home;
    std::string config, state;
  };
  // Starts with "and" because baseFolder() joins the reasons for the variable, for HOME and for
  // the user database into one sentence.
  const std::string noEntry = "and the user database has no entry for uid 4321";
  for (const Case& c :
       {Case{std::nullopt, std::nullopt, "XDG_CONFIG_HOME is not set, HOME is not set, " + noEntry,
             "XDG_STATE_HOME is not set, HOME is not set, " + noEntry},
        Case{"tmp", "tmp", "XDG_CONFIG_HOME is \"tmp\", not an absolute path, HOME is \"tmp\", not an absolute path, " + noEntry,
             "XDG_STATE_HOME is \"tmp\", not an absolute path, HOME is \"tmp\", not an absolute path, " + noEntry}}) {
    // Set before fork(), so the child inherits them and the parent restores its own copy at the
    // end of the round.
    EnvVar config("XDG_CONFIG_HOME", c.own), state("XDG_STATE_HOME", c.own), home("HOME", c.home);
    pid_t pid = ::fork();
    if (pid == 0) {
      // The lookup goes by the effective uid, so the child has to become that user. It changes the
      // group while it is still superuser, and status 2 tells a failed change from a wrong answer
      // (1).
      if (::setgid(4321) != 0 || ::setuid(4321) != 0) ::_exit(2);
      platform::UserFolder configFolder = platform::configFolder(), stateFolder = platform::stateFolder();
      bool ok = configFolder.path.empty() && configFolder.error == c.config && stateFolder.path.empty() &&
                stateFolder.error == c.state;
      // A failed EXPECT in the child would not count in the parent, so the texts are printed here
      // and only the exit status is passed on.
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
  EXPECT_EQ(platform::PrivateFolder::open(made, true).why(), "");
  // Neither folder existed before, so the one made on the way must be as private as the last one.
  for (const std::string& folder : {sandbox.root() + "/a", made}) {
    struct stat st {};
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u) << folder;
  }
  struct Case {
    const char* what;
    std::function<void(const std::string&)> make;
    // The two differ because a folder on the way has to meet less than the private folder itself:
    // with mode 1777 it is refused as the private folder, yet a folder inside it is made and
    // accepted.
    std::string why, whyInside;  // for the folder, and for one made inside it
  };
  const std::string folder = sandbox.root() + "/shared", inner = folder + "/inner";
  const std::string inside = "the folder " + inner + " lies in " + folder;
  for (const Case& c : {Case{"writable by others, sticky", [](const std::string& f) { ::chmod(f.c_str(), 01777); },
                             "the folder " + folder + " may be written by other users (mode 1777)", ""},
                        Case{"writable by others", [](const std::string& f) { ::chmod(f.c_str(), 0777); },
                             "the folder " + folder + " may be written by other users (mode 0777)",
                             inside + ", which every user may write"},
                        Case{"writable by its group, with another user in it",
                             [](const std::string& f) {
                               ::chmod(f.c_str(), 0770);
                               // An owner of -1 leaves the owner as it is, so only the group
                               // changes and the group's write permission is what the refusal is
                               // about.
                               ASSERT_EQ(::chown(f.c_str(), -1, 4321), 0);
                             },
                             "the folder " + folder + " may be written by other users (mode 0770, through the group with gid 4321)", ""},
                        Case{"writable by its group, the user's own", [](const std::string& f) { ::chmod(f.c_str(), 0770); },
                             "", ""},
                        Case{"another user's", [](const std::string& f) { ASSERT_EQ(::chown(f.c_str(), 1234, 1234), 0); },
                             "the folder " + folder + " belongs to another user (uid 1234)",
                             inside + ", which belongs to another user (uid 1234)"}}) {
    SCOPED_TRACE(c.what);
    // The rows to skip are found by the wording of their labels, so a changed label can change
    // which rows run without superuser rights.
    if ((std::string(c.what) == "another user's" || std::string(c.what).ends_with("another user in it") ||
         std::string(c.what).ends_with("own")) &&
        ::geteuid() != 0)
      continue;
    ::rmdir(inner.c_str());
    ::rmdir(folder.c_str());
    // Made anew for each row that runs, so no owner, group or mode is left from the row before.
    // The inner folder was removed first, as rmdir() takes only empty folders.
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    c.make(folder);
    EXPECT_EQ(platform::PrivateFolder::open(folder, true).why(), c.why);
    // The second call walks through the folder that the first one may just have refused, which
    // shows that the two checks are separate.
    EXPECT_EQ(platform::PrivateFolder::open(inner, true).why(), c.whyInside);
    // Nothing is made in a folder before it has passed.
    EXPECT_EQ(std::filesystem::exists(inner), c.whyInside.empty());
  }
  // A folder that cannot be made is named, quoted when its name holds a
  // control character.
  const std::string file = sandbox.root() + "/f\nile";
  // A regular file stands where a folder is needed, so making "sub" below it fails with ENOTDIR
  // even for the superuser. The newline in its name must come out as \n inside quotes.
  testing_support::writeFile(file, "");
  EXPECT_EQ(platform::PrivateFolder::open(file + "/sub", true).why(),
            "cannot make the folder \"" + sandbox.root() + "/f\\nile/sub\" (Not a directory)");
}

// A link on the way is followed when it belongs to the running user or the
// superuser, or when no other user may write the folder that holds it; the
// folder holding it is checked as every folder on the way. The folder
// reached is the one checked; nothing is made behind a refused link.
TEST(UserFoldersTest, ALinkOnTheWayIsFollowedUnlessAnotherUserCouldHaveChosenItsTarget) {
  testing_support::Sandbox sandbox;
  const uid_t self = ::geteuid();
  const std::string target = sandbox.root() + "/target", holder = sandbox.root() + "/holder";
  const std::string link = holder + "/link";
  ASSERT_EQ(::mkdir(target.c_str(), 0700), 0);
  // The rows with fileLink point at this file; it stays in place for the whole test, as only "sub"
  // is removed from the target between rounds.
  testing_support::writeFile(target + "/registry.db", "");
  struct Case {
    const char* what;
    mode_t holderMode;
    gid_t holderGroup;  // -1: the user's own
    uid_t linkOwner;
    bool fileLink;    // the link is the file's own name, not a folder on the way
    std::string why;  // empty: followed
  };
  // chown() takes a group of -1 as "leave it", so a row's group can be passed on unchanged.
  const gid_t own = static_cast<gid_t>(-1), shared = 4321;
  // The expected refusal is put together from three parts: whose link it is and where, then the
  // row's own words on the holder's mode, then the rule.
  const std::string theirs = platform::quotedName(link) + " is a link of another user (uid 1234) in " + holder + ", ";
  const std::string tail = "; such a link is followed only in a folder no other user may write";
  // The link's owner and the holder's mode are varied separately. Another user's link passes in a
  // 0700 folder, where that user could not have put it, but not in a 1777 one. The user's own link
  // fails in a 0777 folder because of the folder, not the link, and the text then names the
  // folder.
  for (const Case& c : {
           Case{"the user's own link in its own folder", 0700, own, self, false, ""},
           Case{"the superuser's link in a sticky folder every user may write", 01777, own, 0, false, ""},
           Case{"the user's own link in a folder its group may write", 0770, shared, self, false, ""},
           Case{"the user's own link in a folder every user may write", 0777, own, self, false,
                "the folder " + link + "/sub lies in " + holder + ", which every user may write"},
           Case{"another user's link in the user's own folder", 0700, own, 1234, false, ""},
           Case{"another user's link in a sticky folder every user may write", 01777, own, 1234, false,
                theirs + "a folder other users may write (mode 1777)" + tail},
           Case{"another user's link in a folder a group with other users may write", 0770, shared, 1234, false,
                theirs + "a folder other users may write (mode 0770, through the group with gid 4321)" + tail},
           Case{"another user's link as the file's name", 0700, own, 1234, true, ""},
           Case{"another user's link as the file's name, in a sticky folder every user may write", 01777, own, 1234,
                true, theirs + "a folder other users may write (mode 1777)" + tail},
           Case{"the user's own link as the file's name, in a folder its group may write", 0770, shared, self, true, ""},
           Case{"the user's own link as the file's name, in a folder every user may write", 0777, own, self, true,
                "the link " + link + " lies in " + holder + ", which every user may write"},
       }) {
    SCOPED_TRACE(c.what);
    if ((c.linkOwner != self || c.holderGroup != own) && self != 0) continue;  // only the superuser can give these away
    // remove_all() removes a link itself and does not follow it, so the target and its file
    // survive. The "sub" of the last round has to be removed separately, or the check for its
    // existence below would find the old one.
    std::filesystem::remove_all(holder);
    std::filesystem::remove_all(target + "/sub");
    ASSERT_EQ(::mkdir(holder.c_str(), 0700), 0);
    ASSERT_EQ(::symlink(c.fileLink ? (target + "/registry.db").c_str() : target.c_str(), link.c_str()), 0);
    // lchown() changes the link itself; chown() would follow it and give away the target.
    ASSERT_EQ(::lchown(link.c_str(), c.linkOwner, static_cast<gid_t>(-1)), 0);
    ASSERT_EQ(::chown(holder.c_str(), static_cast<uid_t>(-1), c.holderGroup), 0);
    // Set with chmod() because mkdir() is subject to the umask: under 022 a requested 0777 would
    // become 0755.
    ASSERT_EQ(::chmod(holder.c_str(), c.holderMode), 0);
    platform::PrivateFolder opened = c.fileLink ? platform::PrivateFolder::holding(link, true)
                                                : platform::PrivateFolder::open(link + "/sub", true);
    EXPECT_EQ(opened.why(), c.why);
    EXPECT_EQ(opened.ok(), c.why.empty());
    if (c.fileLink) {
      // The name is that of the target, "registry.db", and not "link", the name that was asked
      // for.
      if (opened.ok()) { EXPECT_EQ(opened.name(), "registry.db"); }
      continue;
    }
    EXPECT_EQ(std::filesystem::exists(target + "/sub"), c.why.empty()) << "made behind the link only when it is followed";
    if (!opened.ok()) continue;
    // What is opened through it lies in the folder the link led to.
    struct stat reached {}, made {};
    // reach(".") names the opened folder itself. It is compared by inode and device, as an inode
    // number alone is unique only within one file system.
    ASSERT_EQ(::stat(opened.reach(".").c_str(), &reached), 0);
    ASSERT_EQ(::stat((target + "/sub").c_str(), &made), 0);
    EXPECT_TRUE(reached.st_ino == made.st_ino && reached.st_dev == made.st_dev);
  }
}

// The layouts users have: under umask 002 with a group of their own,
// ~/.config and ~/.local are 0775 and a dotfiles manager links the settings
// folder, the store or the state folder into a 0775 dotfiles folder; an
// administrator links the home folders of /srv/homes, each link given to its
// user. All of it is read; another user's link in /tmp is not.
TEST(UserFoldersTest, TheLinksOfADotfilesManagerOrAnAdministratorAreFollowed) {
  if (::geteuid() != 0) GTEST_SKIP() << "only the superuser can lay out folders of several users";
  testing_support::Sandbox sandbox;
  // The superuser's group has no other user in it, as a user's own group.
  const std::string home = sandbox.root() + "/home", dot = home + "/dotfiles/q";
  // create_directories() also makes the missing folders above, but the owner and mode are set on
  // the last one only; those above keep what the umask leaves them.
  auto folder = [](const std::string& path, mode_t mode, uid_t owner = 0) {
    std::filesystem::create_directories(path);
    ASSERT_EQ(::chown(path.c_str(), owner, 0), 0);
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
  };
  // A relative target counts from the folder holding the link: "../dotfiles/q/state" placed at
  // home/.local/state leads to home/dotfiles/q/state.
  auto link = [](const std::string& to, const std::string& at, uid_t owner = 0) {
    ASSERT_EQ(::symlink(to.c_str(), at.c_str()), 0);
    ASSERT_EQ(::lchown(at.c_str(), owner, owner), 0);
  };
  struct Case {
    const char* what;
    std::function<void()> layOut;
    std::string path;
    bool file;
    // With `file` set, this is the folder that holds the link's target, not the file.
    std::string reached, why;  // the folder reached, or why not
  };
  const std::string sticky = sandbox.root() + "/tmp/s";
  for (const Case& c : {
           Case{"the settings folder, linked from a 0775 ~/.config",
                [&] {
                  folder(home + "/.config", 0775);
                  folder(dot + "/.config/quillomate", 0700);
                  link("../dotfiles/q/.config/quillomate", home + "/.config/quillomate");
                },
                home + "/.config/quillomate", false, dot + "/.config/quillomate", ""},
           Case{"the store, linked into a 0775 dotfiles folder",
                [&] {
                  folder(home + "/.config/quillomate", 0700);
                  folder(dot, 0775);
                  testing_support::writeFile(dot + "/registry.db", "");
                  link("../../dotfiles/q/registry.db", home + "/.config/quillomate/registry.db");
                },
                home + "/.config/quillomate/registry.db", true, dot, ""},
           Case{"the state folder, linked from a 0775 ~/.local",
                [&] {
                  // Both folders are 0775, as umask 002 leaves them. "idehost" does not exist yet,
                  // so this row also covers making a folder behind a followed link.
                  folder(home + "/.local", 0775);
                  folder(dot + "/state", 0775);
                  link("../dotfiles/q/state", home + "/.local/state");
                },
                home + "/.local/state/idehost", false, dot + "/state/idehost", ""},
           Case{"a home folder linked by an administrator, the link given to another user",
                [&] {
                  folder(sandbox.root() + "/srv/homes", 0755);
                  folder(home + "/.config", 0700);
                  // The link belongs to uid 1234, but /srv/homes is 0755 and the superuser's, so
                  // that user could not have placed or replaced it there. That is why it is
                  // followed.
                  link(home, sandbox.root() + "/srv/homes/ann", 1234);
                },
                sandbox.root() + "/srv/homes/ann/.config/quillomate", false, home + "/.config/quillomate", ""},
           Case{"another user's link in a sticky folder every user may write",
                [&] {
                  folder(sticky, 01777);
                  folder(home + "/.config", 0700);
                  // The target is one that would pass by itself; only the link's owner together
                  // with the shared folder leads to the refusal.
                  link(home + "/.config", sticky + "/config", 2000);
                },
                sticky + "/config/quillomate", false, "",
                sticky + "/config is a link of another user (uid 2000) in " + sticky +
                    ", a folder other users may write (mode 1777); such a link is followed only in a folder no other "
                    "user may write"},
       }) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(home);
    std::filesystem::remove_all(sandbox.root() + "/srv");
    std::filesystem::remove_all(sticky);
    // Made first with mode 0700, since the layouts would otherwise create it only as a folder on
    // the way, with whatever mode the umask gives.
    folder(home, 0700);
    c.layOut();
    platform::PrivateFolder opened =
        c.file ? platform::PrivateFolder::holding(c.path, true) : platform::PrivateFolder::open(c.path, true);
    EXPECT_EQ(opened.why(), c.why);
    if (!opened.ok()) continue;
    // The path reported is the one after following the links, so callers see where the files
    // really lie.
    EXPECT_EQ(opened.path(), c.reached);
    struct stat reached {}, there {};
    ASSERT_EQ(::stat(opened.reach(".").c_str(), &reached), 0);
    ASSERT_EQ(::stat(c.reached.c_str(), &there), 0);
    EXPECT_TRUE(reached.st_ino == there.st_ino && reached.st_dev == there.st_dev);
  }
}

}  // namespace
