#include "platform/path_walk.h"

#include <gtest/gtest.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <thread>
#include <vector>

#include "platform/quoted_name.h"
#include "tests/test_support.h"

namespace {

namespace fs = std::filesystem;

// An access ACL: the owner rwx, the named users rwx, the owning group
// `group`, the mask rwx, others r-x.
std::string aclWith(const std::vector<uid_t>& users, std::uint32_t group) {
  using namespace testing_support;
  std::vector<std::array<std::uint32_t, 3>> entries{{kUserObj, 7, kNone}};
  for (uid_t user : users) entries.push_back({kUser, 7, user});
  entries.insert(entries.end(), {{kGroupObj, group, kNone}, {kMask, 7, kNone}, {kOther, 5, kNone}});
  return aclOf(entries);
}

// A user other than the superuser whose entry names a group of its own: its
// group is one that another user is in.
bool anotherUsersGroup(gid_t& gid, std::string& name) {
  ::setpwent();
  while (struct passwd* user = ::getpwent()) {
    if (user->pw_uid != 0 && user->pw_uid != ::geteuid() && user->pw_gid != 0 && user->pw_gid != ::getegid()) {
      gid = user->pw_gid;
      struct group* group = ::getgrgid(gid);
      name = group ? group->gr_name : "with gid " + std::to_string(gid);
      ::endpwent();
      return true;
    }
  }
  ::endpwent();
  return false;
}

// A link is followed when it belongs to the running user or the superuser,
// or when no other user may write the folder that holds it; wherever it
// stands in the path: a folder on the way, the file's own name, a folder
// left again by "..". Another user's link in a folder another user may
// write is refused, naming the link, its owner, the folder and who may
// write it.
TEST(PathWalkTest, ALinkIsFollowedUnlessAnotherUsersLinkLiesWhereAnotherUserMayWrite) {
  if (::geteuid() != 0) GTEST_SKIP() << "only the superuser can give links and folders to other users";
  testing_support::Sandbox sandbox;
  sandbox.shareWithOtherUsers();
  const uid_t self = ::geteuid(), other = 1234;
  // The superuser's group has no other user in it: the group of a user
  // whose group is their own.
  const gid_t own = 0, noEntry = 4321;
  gid_t shared = static_cast<gid_t>(-2);
  std::string sharedName;
  const bool haveShared = anotherUsersGroup(shared, sharedName);
  const std::string target = sandbox.root() + "/target", holder = sandbox.root() + "/holder";
  const std::string link = holder + "/link";
  ASSERT_EQ(::mkdir(target.c_str(), 0700), 0);
  testing_support::writeFile(target + "/U.pas", "");
  struct stat file {};
  ASSERT_EQ(::stat((target + "/U.pas").c_str(), &file), 0);
  enum Acl { kNoAcl, kAclForSelf, kAclForOther };
  struct Case {
    const char* what;
    mode_t mode;
    uid_t folderOwner;
    gid_t folderGroup;
    Acl acl;
    uid_t linkOwner;
    std::string writers;  // empty: followed
    uid_t walker = ::geteuid();
  };
  const std::string mode = "a folder other users may write (mode ";
  for (const Case& c : {
           Case{"the user's own link in a folder its own group may write (a dotfiles link in ~/.config under umask 002)",
                0775, self, own, kNoAcl, self, ""},
           Case{"the user's own link in a folder every user may write", 0777, self, own, kNoAcl, self, ""},
           Case{"the superuser's link in a sticky folder every user may write", 01777, self, own, kNoAcl, 0, ""},
           Case{"another user's link in a folder only the superuser may write (/srv/homes/ann)", 0755, 0, own, kNoAcl,
                other, ""},
           Case{"a third user's link in a folder only the superuser may write", 0755, 0, own, kNoAcl, other, "", 2000},
           Case{"another user's link in a folder its own group may write", 0775, self, own, kNoAcl, other, ""},
           Case{"another user's link in a folder whose ACL names the user alone", 0775, self, own, kAclForSelf, other,
                ""},
           Case{"another user's link in a sticky folder every user may write", 01777, self, own, kNoAcl, other,
                mode + "1777)"},
           Case{"another user's link in a folder every user may write", 0777, self, own, kNoAcl, other, mode + "0777)"},
           Case{"another user's link in a folder another user's group may write", 01775, self, shared, kNoAcl, other,
                mode + "1775, through the group " + sharedName + ")"},
           Case{"another user's link in a folder a group without an entry may write", 0775, self, noEntry, kNoAcl,
                other, mode + "0775, through the group with gid 4321)"},
           Case{"another user's link in a folder its ACL lets another user write", 0775, self, own, kAclForOther, other,
                mode + "0775, through its ACL)"},
           Case{"another user's link in another user's folder", 0755, other, own, kNoAcl, other,
                "a folder that belongs to another user (uid 1234)"},
       }) {
    SCOPED_TRACE(c.what);
    if (c.folderGroup == shared && !haveShared) continue;  // no other user's group is known here
    struct Place {
      const char* what;
      std::string target, path;
    };
    for (const Place& p : {Place{"a folder on the way", target, link + "/U.pas"},
                           Place{"the file's name", target + "/U.pas", link},
                           Place{"a folder before \"..\"", target, link + "/../target/U.pas"}}) {
      SCOPED_TRACE(p.what);
      fs::remove_all(holder);
      ASSERT_EQ(::mkdir(holder.c_str(), 0700), 0);
      ASSERT_EQ(::symlink(p.target.c_str(), link.c_str()), 0);
      ASSERT_EQ(::lchown(link.c_str(), c.linkOwner, c.linkOwner), 0);
      ASSERT_EQ(::chown(holder.c_str(), c.folderOwner, c.folderGroup), 0);
      ASSERT_EQ(::chmod(holder.c_str(), c.mode), 0);
      if (c.acl != kNoAcl) {
        std::string acl = aclWith({c.acl == kAclForSelf ? self : other}, 5);
        if (::setxattr(holder.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) != 0)
          GTEST_SKIP() << "this file system keeps no ACLs: " << std::strerror(errno);
      }
      ASSERT_EQ(::chown(target.c_str(), c.walker, c.walker), 0);
      const std::string expected =
          c.writers.empty() ? "followed to " + target + "/U.pas"
                            : "refused: " + platform::quotedName(link) + " is a link of another user (uid " +
                                  std::to_string(c.linkOwner) + ") in " + platform::quotedName(holder) + ", " +
                                  c.writers + "; such a link is followed only in a folder no other user may write";
      auto outcome = [&] {
        platform::WalkedPath walked = platform::walkPath(p.path, {.file = true});
        if (!walked.ok()) return (walked.refusal().empty() ? "failed: " : "refused: ") + walked.why();
        const struct stat* found = walked.found();
        if (!found || found->st_ino != file.st_ino || found->st_dev != file.st_dev) return std::string("another file");
        return "followed to " + walked.path() + "/" + walked.name();
      };
      if (c.walker == ::geteuid()) {
        EXPECT_EQ(outcome(), expected);
        continue;
      }
      pid_t pid = ::fork();
      if (pid == 0) {
        if (::setgid(c.walker) != 0 || ::setuid(c.walker) != 0) ::_exit(2);
        std::string said = outcome();
        if (said != expected) std::fprintf(stderr, "walked as uid %u: %s\n", c.walker, said.c_str());
        ::_exit(said == expected ? 0 : 1);
      }
      int status = 0;
      ASSERT_EQ(::waitpid(pid, &status, 0), pid);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
  }
}

// The link followed is the link checked: while another user's link to a
// victim's folder and the user's own link to its own folder take turns at
// one name in a sticky folder, no walk ever reaches the victim's folder.
TEST(PathWalkTest, TheLinkReadIsTheLinkChecked) {
  if (::geteuid() != 0) GTEST_SKIP() << "only the superuser can give a link to another user";
  testing_support::Sandbox sandbox;
  const std::string own = sandbox.root() + "/own", victim = sandbox.root() + "/victim";
  const std::string shared = sandbox.root() + "/shared", link = shared + "/d";
  for (const std::string& folder : {own, victim}) {
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    testing_support::writeFile(folder + "/U.pas", "");
  }
  ASSERT_EQ(::mkdir(shared.c_str(), 0700), 0);
  ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
  std::atomic<bool> done = false;
  std::thread swapper([&] {
    const std::string next = link + ".next";
    for (bool theirs = true; !done; theirs = !theirs) {
      ::unlink(next.c_str());
      if (::symlink((theirs ? victim : own).c_str(), next.c_str()) == 0 &&
          ::lchown(next.c_str(), theirs ? 1234 : 0, theirs ? 1234 : 0) == 0)
        ::rename(next.c_str(), link.c_str());
    }
  });
  int followed = 0, refused = 0, intoVictim = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  for (int run = 0; (run < 3000 || followed == 0 || refused == 0) && std::chrono::steady_clock::now() < deadline; ++run) {
    platform::WalkedPath walked = platform::walkPath(link + "/U.pas", {.file = true});
    if (walked.ok() && walked.path() == victim) ++intoVictim;
    else if (walked.ok()) ++followed;
    else if (!walked.refusal().empty()) ++refused;
  }
  done = true;
  swapper.join();
  EXPECT_EQ(intoVictim, 0) << "another user's link was followed";
  EXPECT_GT(followed, 0);
  EXPECT_GT(refused, 0);
}

// What a path names, as the system would open it: ".." leaves the folder a
// link led to; names after the last ".." stay as given.
TEST(PathWalkTest, APathIsShownAsTheSystemResolvesIt) {
  testing_support::Sandbox sandbox;
  const std::string root = sandbox.root();
  fs::create_directories(root + "/proj");
  fs::create_directories(root + "/other/sub");
  fs::create_symlink("../other/sub", root + "/proj/link");
  testing_support::writeFile(root + "/proj/U.pas", "");
  testing_support::writeFile(root + "/other/U.pas", "");
  struct Case {
    std::string path, shown, folder, name;  // no folder: the walk fails
  };
  for (const auto& c : {
           Case{root + "/proj/link/../U.pas", root + "/other/U.pas", root + "/other", "U.pas"},
           Case{root + "/proj/link/U.pas", root + "/proj/link/U.pas", root + "/other/sub", "U.pas"},
           Case{root + "/proj/link/../../proj/./U.pas", root + "/proj/U.pas", root + "/proj", "U.pas"},
           Case{root + "/proj/link/..", root + "/other", root + "/other", "."},
           Case{root + "/proj/link/", root + "/proj/link", root + "/other/sub", "."},
           Case{root + "/proj/U.pas/../U.pas", root + "/proj/U.pas/../U.pas", "", ""},
           Case{root + "/missing/../proj/U.pas", root + "/missing/../proj/U.pas", "", ""},
       }) {
    SCOPED_TRACE(c.path);
    platform::WalkedPath walked = platform::walkPath(c.path, {.file = true});
    EXPECT_EQ(walked.shown(), c.shown);
    EXPECT_EQ(walked.ok(), !c.folder.empty()) << walked.why();
    if (!walked.ok()) continue;
    EXPECT_EQ(walked.path(), c.folder);
    EXPECT_EQ(walked.name(), c.name);
  }
}

}  // namespace
