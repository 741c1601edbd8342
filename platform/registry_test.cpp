#include "platform/registry.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <grp.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <optional>
#include <thread>

#include "platform/registry_database.h"
#include "tests/test_support.h"

using platform::registry::Hive;
using platform::registry::Key;
using testing_support::ForeignLock;

namespace {

class RegistryTest : public ::testing::Test {
 protected:
  testing_support::Sandbox sandbox;
  std::string db() const { return platform::registry::databasePath(); }
  std::string folder() const { return std::filesystem::path(db()).parent_path().string(); }
  // A database holding one value, closed (its log folded into the file).
  void storeValue(const char* text = "4") {
    ASSERT_TRUE(Key::create(Hive::CurrentUser, "K") && Key::open(Hive::CurrentUser, "K")->setString("v", text));
    platform::registry::reopen();
  }
};

// Writing the value a name already holds leaves the database as it is,
// also where another tool stored it as text rather than as a blob.
TEST_F(RegistryTest, WritingTheStoredValueAgainChangesNothing) {
  Key key = *Key::create(Hive::CurrentUser, "K");
  ASSERT_TRUE(key.setString("v", "before") && key.setDword("n", 7) && key.setSubkeyDefault("Sub", "y"));
  ForeignLock("BEGIN IMMEDIATE; UPDATE reg_values SET data = 'same' WHERE name = 'v'").release();
  const std::string before = testing_support::storeDump();
  EXPECT_TRUE(key.setString("v", "same"));
  EXPECT_TRUE(key.setDword("n", 7));
  EXPECT_TRUE(key.setSubkeyDefault("Sub", "y"));
  EXPECT_EQ(testing_support::dumpChanges(before, testing_support::storeDump()), "");
  EXPECT_TRUE(key.setDword("v", 7)) << "the same bytes of another type are another value";
  EXPECT_EQ(key.dword("v"), 7u);
  EXPECT_TRUE(key.setSubkeyDefault("Sub", "z"));
  EXPECT_EQ(key.subkeyDefault("Sub"), "z");
}

mode_t modeOf(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

bool childSucceeded(pid_t pid) {
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Runs `check` in a child process without the superuser's rights (as nobody
// when the test runs as root, since root reads and writes any file); true
// when it returned true. The child says on stderr what went wrong.
bool asUnprivilegedChild(const std::function<bool()>& check) {
  pid_t pid = ::fork();
  if (pid == 0) {
    if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0))
      ::_exit(2);
    platform::registry::reopen();
    ::_exit(check() ? 0 : 1);
  }
  return childSucceeded(pid);
}

// In a child without the superuser's rights: opening fails, and the reason
// begins with "<database>: no permission: <said>" and gives the system's words.
bool openSaysNoPermission(const std::string& said = {}) {
  return asUnprivilegedChild([said] {
    std::string expected = platform::registry::databasePath() + ": no permission: " + said;
    bool failed = !Key::open(Hive::CurrentUser, "K");
    std::string why = platform::registry::openError();
    if (!failed || why.rfind(expected, 0) != 0 || why.find("Permission denied") == std::string::npos) {
      std::cerr << "said: " << why << "\n";
      return false;
    }
    return true;
  });
}

TEST_F(RegistryTest, LivesInXdgConfigHome) {
  EXPECT_EQ(platform::registry::databasePath(), sandbox.root() + "/config/quillomate/registry.db");
  ASSERT_TRUE(Key::create(Hive::CurrentUser, "SOFTWARE\\X"));
  EXPECT_TRUE(std::ifstream(platform::registry::databasePath()).good());
}

TEST_F(RegistryTest, OpenDoesNotCreateAndCreateMakesEveryKeyOnThePath) {
  EXPECT_FALSE(Key::open(Hive::CurrentUser, "SOFTWARE\\A\\B"));
  auto b = Key::create(Hive::CurrentUser, "SOFTWARE\\A\\B");
  ASSERT_TRUE(b);
  EXPECT_TRUE(Key::open(Hive::CurrentUser, "software\\a"));
  EXPECT_EQ(b->path(), "SOFTWARE\\A\\B");
  // The hives are separate trees.
  EXPECT_FALSE(Key::open(Hive::LocalMachine, "SOFTWARE\\A"));
}

TEST_F(RegistryTest, NamesIgnoreCaseAndKeepTheirFirstSpelling) {
  auto root = Key::create(Hive::CurrentUser, "Software\\Morvane");
  ASSERT_TRUE(root);
  ASSERT_TRUE(Key::create(Hive::CurrentUser, "SOFTWARE\\MORVANE\\Quillomate"));
  EXPECT_EQ(root->subkeyNames(), std::vector<std::string>{"Quillomate"});
  EXPECT_EQ(root->path(), "Software\\Morvane");
  ASSERT_TRUE(root->setString("OptionsPath", "one"));
  ASSERT_TRUE(root->setString("optionspath", "two"));
  EXPECT_EQ(root->valueNames(), std::vector<std::string>{"OptionsPath"});
  EXPECT_EQ(root->string("OPTIONSPATH"), "two");
}

TEST_F(RegistryTest, TypedValues) {
  auto key = Key::create(Hive::CurrentUser, "K");
  ASSERT_TRUE(key);
  ASSERT_TRUE(key->setDword("Undo", 0xDEADBEEF));
  ASSERT_TRUE(key->setString("Path", std::string("a\0b", 3)));
  ASSERT_TRUE(key->setValue("Bin", {platform::registry::ValueType::Binary, std::string("\x01\x02", 2)}));
  EXPECT_EQ(key->dword("Undo"), 0xDEADBEEFu);
  EXPECT_EQ(key->string("Path"), std::string("a\0b", 3));
  EXPECT_EQ(key->value("Bin")->type, platform::registry::ValueType::Binary);
  // A value read as the wrong type is no value of that type.
  EXPECT_FALSE(key->string("Undo"));
  EXPECT_FALSE(key->dword("Path"));
  EXPECT_TRUE(key->deleteValue("undo"));
  EXPECT_FALSE(key->value("Undo"));
}

TEST_F(RegistryTest, SubkeyDefaultsFollowTheOriginalRules) {
  auto root = Key::create(Hive::CurrentUser, "R");
  ASSERT_TRUE(root);
  EXPECT_FALSE(root->subkeyDefault("Preferences\\LastUser"));  // missing key: failed read
  ASSERT_TRUE(root->createSubkey("Preferences\\LastUser"));
  EXPECT_EQ(root->subkeyDefault("Preferences\\LastUser"), "");  // key without default value
  ASSERT_TRUE(root->setSubkeyDefault("Settings\\Default\\General\\Indent Chars/Indent", "4"));
  EXPECT_EQ(root->subkeyDefault("settings\\default\\general\\indent chars/indent"), "4");
}

TEST_F(RegistryTest, SubkeyDefaultRefusesAPathWithAnEmptyPart) {
  auto root = Key::create(Hive::CurrentUser, "R");
  ASSERT_TRUE(root);
  for (std::string_view path : {"Settings\\\\General", "Settings\\", "\\Settings", "\\"})
    EXPECT_FALSE(root->setSubkeyDefault(path, "1")) << path;
  EXPECT_TRUE(root->subkeyNames().empty()) << "nothing was created";
  ASSERT_TRUE(root->setSubkeyDefault("", "own"));
  EXPECT_EQ(root->string(""), "own") << "an empty path is the key itself";
  ASSERT_TRUE(root->setSubkeyDefault("Settings\\General", "1"));
  EXPECT_EQ(root->subkeyDefault("\\Settings\\\\General\\"), "1") << "reading skips empty parts";
}

TEST_F(RegistryTest, DeleteSubkeyRemovesEverythingBelow) {
  auto root = Key::create(Hive::CurrentUser, "R");
  ASSERT_TRUE(root->setSubkeyDefault("Settings\\Mine\\A\\B", "1"));
  auto mine = root->openSubkey("Settings\\Mine");
  ASSERT_TRUE(mine);
  EXPECT_TRUE(root->deleteSubkey("settings\\mine"));
  EXPECT_FALSE(mine->exists());
  EXPECT_FALSE(root->openSubkey("Settings\\Mine\\A"));
  EXPECT_FALSE(mine->setString("x", "y"));
  EXPECT_FALSE(mine->createSubkey("again"));
  EXPECT_FALSE(root->deleteSubkey("Settings\\Mine"));
  EXPECT_TRUE(root->openSubkey("Settings"));
}

TEST_F(RegistryTest, ConcurrentWritersLoseNothing) {
  ASSERT_TRUE(Key::create(Hive::CurrentUser, "C"));
  constexpr int kChildren = 4, kWrites = 25;
  std::vector<pid_t> pids;
  for (int c = 0; c < kChildren; ++c) {
    pid_t pid = ::fork();
    if (pid == 0) {
      platform::registry::reopen();
      auto key = Key::open(Hive::CurrentUser, "C");
      bool ok = key.has_value();
      for (int i = 0; ok && i < kWrites; ++i)
        ok = key->setSubkeyDefault("P" + std::to_string(c) + "\\V" + std::to_string(i), "x");
      ::_exit(ok ? 0 : 1);
    }
    pids.push_back(pid);
  }
  for (pid_t pid : pids) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  auto key = Key::open(Hive::CurrentUser, "C");
  for (int c = 0; c < kChildren; ++c)
    EXPECT_EQ(key->openSubkey("P" + std::to_string(c))->subkeyNames().size(), static_cast<size_t>(kWrites));
}

TEST_F(RegistryTest, ReadsWhileAReadTransactionLivesSeeOneStateOfTheDatabase) {
  auto key = Key::create(Hive::CurrentUser, "K");
  ASSERT_TRUE(key && key->setString("v", "one"));
  // Another process changes the value; it uses a connection of its own.
  auto writeElsewhere = [](const char* text) {
    pid_t pid = ::fork();
    if (pid == 0) {
      sqlite3* db = nullptr;
      bool ok = sqlite3_open(platform::registry::databasePath().c_str(), &db) == SQLITE_OK &&
                sqlite3_busy_timeout(db, 10000) == SQLITE_OK &&
                sqlite3_exec(db, (std::string("UPDATE reg_values SET data = '") + text + "' WHERE name = 'v'").c_str(),
                             nullptr, nullptr, nullptr) == SQLITE_OK;
      ::_exit(ok ? 0 : 1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  };
  {
    platform::registry::ReadTransaction reads;
    EXPECT_EQ(key->string("v"), "one");
    writeElsewhere("two");
    EXPECT_EQ(key->string("v"), "one");
    EXPECT_EQ(key->subkeyDefault(""), "");
    // A write of this process is made, and a later read sees the database as
    // it is now.
    EXPECT_TRUE(key->setString("w", "mine"));
    EXPECT_EQ(key->string("v"), "two");
    EXPECT_EQ(key->string("w"), "mine");
    ASSERT_TRUE(Key::create(Hive::CurrentUser, "K\\New"));
    EXPECT_TRUE(Key::open(Hive::CurrentUser, "K\\New"));
    writeElsewhere("three");
    EXPECT_EQ(key->string("v"), "two");
  }
  EXPECT_EQ(key->string("v"), "three");
}

TEST_F(RegistryTest, ANewDatabaseIsPrivateAndAnExistingOneKeepsItsMode) {
  ASSERT_TRUE(Key::create(Hive::CurrentUser, "K"));
  EXPECT_EQ(modeOf(db()), 0600u);
  for (mode_t mode : {0644u, 0444u, 0640u}) {
    platform::registry::reopen();
    ::chmod(db().c_str(), mode);
    EXPECT_TRUE(Key::open(Hive::CurrentUser, "K")) << std::oct << mode;
    EXPECT_EQ(modeOf(db()), mode);
  }
}

TEST_F(RegistryTest, AReadOnlyDatabaseIsReadAndNotWritten) {
  sandbox.shareWithOtherUsers();  // a child runs as another user
  storeValue();
  const std::string before = testing_support::readFile(db());
  bool root = ::geteuid() == 0;
  // The child runs as nobody when the test runs as root: it must reach the
  // folder.
  for (std::string dir = folder(); dir.size() > sandbox.root().size(); dir = std::filesystem::path(dir).parent_path())
    ::chmod(dir.c_str(), 0755);
  ::chmod(sandbox.root().c_str(), 0755);
  struct Case {
    const char* what;
    std::function<void()> make;
  };
  for (const auto& c : {Case{"a read-only file in the user's own folder",
                             [&] {
                               if (root && (::chown(folder().c_str(), 65534, 65534) != 0 ||
                                            ::chown(db().c_str(), 65534, 65534) != 0))
                                 FAIL();
                               ::chmod(folder().c_str(), 0700);
                               ::chmod(db().c_str(), 0444);
                             }},
                        Case{"a file in a folder the user may not write",
                             [&] {
                               if (root && (::chown(folder().c_str(), 0, 0) != 0 || ::chown(db().c_str(), 0, 0) != 0))
                                 FAIL();
                               ::chmod(db().c_str(), root ? 0644 : 0444);
                               ::chmod(folder().c_str(), 0555);
                             }},
                        Case{"the user's own writable file in its own folder that it may not write",
                             [&] {
                               if (root && (::chown(folder().c_str(), 65534, 65534) != 0 ||
                                            ::chown(db().c_str(), 65534, 65534) != 0))
                                 FAIL();
                               ::chmod(db().c_str(), 0600);
                               ::chmod(folder().c_str(), 0500);
                             }}}) {
    SCOPED_TRACE(c.what);
    c.make();
    mode_t mode = modeOf(db());
    EXPECT_TRUE(asUnprivilegedChild([] {
      auto key = Key::open(Hive::CurrentUser, "K");
      std::string why = platform::registry::openError();
      if (!key || key->string("v") != "4" || !why.empty()) {
        std::cerr << "not read: " << why << "\n";
        return false;
      }
      // A write fails at once and says why; so does a transaction.
      platform::registry::WriteTransaction tx;
      if (tx.ok() || tx.error().find(": read-only: ") == std::string::npos) {
        std::cerr << "transaction: " << tx.error() << "\n";
        return false;
      }
      return !key->setString("v", "5") && key->string("v") == "4";
    }));
    EXPECT_EQ(modeOf(db()), mode);
    EXPECT_TRUE(testing_support::readFile(db()) == before) << "the file is untouched";
    EXPECT_FALSE(std::filesystem::exists(db() + "-shm")) << "no lock file is left behind";
    EXPECT_FALSE(std::filesystem::exists(db() + "-wal"));
    ::chmod(folder().c_str(), 0700);
  }
  // The user's own again, and writable: it is written.
  if (root) {
    ASSERT_EQ(::chown(folder().c_str(), 65534, 65534), 0);
    ASSERT_EQ(::chown(db().c_str(), 65534, 65534), 0);
  }
  ::chmod(db().c_str(), 0600);
  EXPECT_TRUE(asUnprivilegedChild([] { return Key::open(Hive::CurrentUser, "K")->setString("v", "5"); }));
}

TEST_F(RegistryTest, AnUnreadableDatabaseSaysNoPermission) {
  sandbox.shareWithOtherUsers();  // a child runs as another user
  storeValue();
  ::chmod(sandbox.root().c_str(), 0755);
  ::chmod((sandbox.root() + "/config").c_str(), 0755);
  ::chmod(folder().c_str(), 0755);
  ::chmod(db().c_str(), 0);
  EXPECT_TRUE(openSaysNoPermission());
  EXPECT_EQ(modeOf(db()), 0u);
}

// A database that is not there and cannot be made is said by why: the
// folder that could not be made, or the folder that takes no new file.
TEST_F(RegistryTest, ADatabaseThatCannotBeMadeSaysWhy) {
  sandbox.shareWithOtherUsers();  // a child runs as another user
  const std::string config = sandbox.root() + "/config";
  struct Case {
    const char* what;
    std::string config;  // XDG_CONFIG_HOME
    bool folderThere;
    std::string said;
  };
  // A name with a control character is quoted.
  const std::string odd = config + "/line\nbreak";
  for (const Case& c : {Case{"its folder cannot be made", config, false, "cannot make the folder " + config + "/quillomate"},
                        Case{"its folder takes no new file", config, true, "cannot be created"},
                        Case{"a folder with a line break cannot be made", odd, false,
                             "cannot make the folder \"" + config + "/line\\nbreak\""}}) {
    SCOPED_TRACE(c.what);
    ::setenv("XDG_CONFIG_HOME", c.config.c_str(), 1);
    std::filesystem::remove_all(config);
    ::mkdir(config.c_str(), 0755);
    if (c.folderThere) ::mkdir(folder().c_str(), 0755);
    EXPECT_TRUE(openSaysNoPermission(c.said + " ("));
    EXPECT_FALSE(std::filesystem::exists(db()));
  }
}

// Settings another user could have put there are never read: a store
// whose folder, or a folder above it, another user may change is refused,
// and nothing is made in it.
TEST_F(RegistryTest, AStoreInAFolderAnotherUserMayChangeIsNotRead) {
  storeValue();
  const std::string before = testing_support::readFile(db());
  const std::string config = sandbox.root() + "/config";
  struct Case {
    const char* what;
    std::string folder;
    std::function<void(const std::string&)> change;
    std::string why;
  };
  for (const Case& c :
       {Case{"its folder, writable by every user", folder(), [](const std::string& f) { ::chmod(f.c_str(), 01777); },
             "the folder " + folder() + " may be written by other users (mode 1777)"},
        Case{"its folder, another user's", folder(), [](const std::string& f) { ::chown(f.c_str(), 1234, 1234); },
             "the folder " + folder() + " belongs to another user (uid 1234)"},
        Case{"a folder above, another user's", config, [](const std::string& f) { ::chown(f.c_str(), 1234, 1234); },
             "the folder " + folder() + " lies in " + config + ", which belongs to another user (uid 1234)"}}) {
    SCOPED_TRACE(c.what);
    if (std::string(c.what).ends_with("another user's") && ::geteuid() != 0) continue;
    platform::registry::reopen();
    struct stat st {};
    ASSERT_EQ(::stat(c.folder.c_str(), &st), 0);
    c.change(c.folder);
    EXPECT_FALSE(Key::open(Hive::CurrentUser, "K"));
    EXPECT_EQ(platform::registry::openError(), db() + ": not private: " + c.why);
    EXPECT_TRUE(testing_support::readFile(db()) == before) << "the file is untouched";
    EXPECT_FALSE(std::filesystem::exists(db() + "-wal"));
    EXPECT_FALSE(std::filesystem::exists(db() + "-shm"));
    ::chown(c.folder.c_str(), st.st_uid, st.st_gid);
    ::chmod(c.folder.c_str(), st.st_mode & 07777);
  }
  platform::registry::reopen();
  EXPECT_EQ(Key::open(Hive::CurrentUser, "K")->string("v"), "4");
}

// Without XDG_CONFIG_HOME, HOME or a home folder in the user database, the
// database has no place: nothing is opened or made, and why is said.
TEST_F(RegistryTest, WithoutAHomeFolderNoDatabaseIsOpened) {
  if (::geteuid() != 0) GTEST_SKIP() << "only the superuser can act as a user without an entry";
  pid_t pid = ::fork();
  if (pid == 0) {
    ::unsetenv("XDG_CONFIG_HOME");
    ::unsetenv("HOME");
    if (::setgid(4321) != 0 || ::setuid(4321) != 0) ::_exit(2);
    platform::registry::reopen();
    bool refused = !platform::registry::ensureOpen() && !Key::create(Hive::CurrentUser, "K") &&
                   platform::registry::databasePath().empty();
    std::string why = platform::registry::openError();
    if (why != "no folder can hold it: XDG_CONFIG_HOME is not set, HOME is not set, and the user database has no "
               "entry for uid 4321") {
      std::cerr << "said: " << why << "\n";
      ::_exit(1);
    }
    ::_exit(refused ? 0 : 1);
  }
  EXPECT_TRUE(childSucceeded(pid));
}

// A run that reads leaves the database's companions as it found them: an
// empty log is not given the mode of a read-only database, so the next
// writer can write once the database is writable again.
TEST_F(RegistryTest, ReadingAReadOnlyDatabaseLeavesItsLogAsItWas) {
  sandbox.shareWithOtherUsers();  // a child runs as another user
  storeValue();
  for (std::string dir = folder(); dir.size() > sandbox.root().size(); dir = std::filesystem::path(dir).parent_path())
    ::chmod(dir.c_str(), 0755);
  ::chmod(sandbox.root().c_str(), 0755);
  ::chmod(folder().c_str(), 0700);
  if (::geteuid() == 0) {
    ASSERT_EQ(::chown(folder().c_str(), 65534, 65534), 0);
    ASSERT_EQ(::chown(db().c_str(), 65534, 65534), 0);
  }
  // Another program read it and ended without closing: its log and lock
  // file stay, the log empty.
  ASSERT_TRUE(asUnprivilegedChild([] {
    sqlite3* handle = nullptr;
    return sqlite3_open(platform::registry::databasePath().c_str(), &handle) == SQLITE_OK &&
           sqlite3_exec(handle, "SELECT COUNT(*) FROM reg_keys", nullptr, nullptr, nullptr) == SQLITE_OK;
  }));
  ASSERT_TRUE(std::filesystem::exists(db() + "-shm"));
  ASSERT_EQ(std::filesystem::file_size(db() + "-wal"), 0u);
  const mode_t logMode = modeOf(db() + "-wal");
  ::chmod(db().c_str(), 0444);
  EXPECT_TRUE(asUnprivilegedChild([] {
    auto key = Key::open(Hive::CurrentUser, "K");
    bool read = key && key->string("v") == "4";
    platform::registry::reopen();
    return read;
  }));
  EXPECT_EQ(modeOf(db() + "-wal"), logMode);
  ::chmod(db().c_str(), 0600);
  EXPECT_TRUE(asUnprivilegedChild([] {
    if (Key::open(Hive::CurrentUser, "K")->setString("v", "5")) return true;
    std::cerr << "not written: " << platform::registry::lastError() << "\n";
    return false;
  }));
}

// Under a file-size limit too small for the -shm file, a run that only
// reads the store reads it and leaves its companions as it found them; a
// write says why it cannot be made.
TEST_F(RegistryTest, UnderASmallFileSizeLimitTheStoreIsReadAsItStands) {
  storeValue();
  const std::string before = testing_support::readFile(db());
  pid_t pid = ::fork();
  if (pid == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit {16384, 16384};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(2);
    platform::registry::reopen();
    auto key = Key::open(Hive::CurrentUser, "K");
    if (!key || key->string("v") != "4") {
      std::cerr << "not read: " << platform::registry::openError() << "\n";
      ::_exit(1);
    }
    bool refused = !key->setString("v", "5");
    std::string why = platform::registry::lastError();
    if (!refused || why != db() + ": read-only: the file-size limit (ulimit -f) of 16384 bytes leaves no room for "
                              "its -shm file") {
      std::cerr << "write: " << why << "\n";
      ::_exit(1);
    }
    ::_exit(0);
  }
  EXPECT_TRUE(childSucceeded(pid));
  EXPECT_TRUE(testing_support::readFile(db()) == before) << "the file is untouched";
  EXPECT_FALSE(std::filesystem::exists(db() + "-wal"));
  EXPECT_FALSE(std::filesystem::exists(db() + "-shm"));
}

// The store is read only from the folder that was checked: a link on the
// way swapped meanwhile between the user's private folder and one that
// others may write never gets the other folder's store read, nor its
// companions made there.
TEST_F(RegistryTest, AStoreIsReadOnlyFromTheFolderThatWasChecked) {
  const std::string own = sandbox.root() + "/own", open = sandbox.root() + "/open";
  const std::string link = sandbox.root() + "/config-link";
  for (const auto& [folder, value] : {std::pair{own, "own"}, std::pair{open, "open"}}) {
    ::setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
    platform::registry::reopen();
    ASSERT_TRUE(Key::create(Hive::CurrentUser, "K") && Key::open(Hive::CurrentUser, "K")->setString("v", value));
    platform::registry::reopen();
  }
  ASSERT_EQ(::chmod((open + "/quillomate").c_str(), 0777), 0);
  ASSERT_EQ(::symlink(own.c_str(), link.c_str()), 0);
  ::setenv("XDG_CONFIG_HOME", link.c_str(), 1);
  auto swapper = std::make_optional<testing_support::LinkSwapper>(link, own, open);
  int ownReads = 0, refusals = 0, openReads = 0, strayCompanions = 0;
  const std::string refused = link + "/quillomate/registry.db: not private: the folder " + link +
                              "/quillomate may be written by other users (mode 0777)";
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // Until both folders were met, however the threads are scheduled.
  for (int run = 0; (run < 400 || ownReads == 0 || refusals == 0) && std::chrono::steady_clock::now() < deadline;
       ++run) {
    platform::registry::reopen();
    auto key = Key::open(Hive::CurrentUser, "K");
    std::optional<std::string> value = key ? key->string("v") : std::nullopt;
    if (value == "own") ++ownReads;
    else if (value == "open") ++openReads;
    else if (platform::registry::openError() == refused) ++refusals;
    else ADD_FAILURE() << "said: " << platform::registry::openError();
    if (std::filesystem::exists(open + "/quillomate/registry.db-shm")) ++strayCompanions;
  }
  swapper.reset();
  platform::registry::reopen();
  EXPECT_EQ(openReads, 0) << "the store of the folder others may write was read";
  EXPECT_EQ(strayCompanions, 0) << "the store of the folder others may write was opened";
  EXPECT_GT(ownReads, 0);
  EXPECT_GT(refusals, 0);
}

// A link at the database's name is followed, as SQLite's own tools follow
// it: the database is its target, and its companions lie beside the target,
// where every program looks for them.
TEST_F(RegistryTest, ALinkAtTheDatabaseLeadsToItsTargetAndItsCompanions) {
  const std::string elsewhere = sandbox.root() + "/elsewhere";
  ::setenv("XDG_CONFIG_HOME", elsewhere.c_str(), 1);
  storeValue("there");
  const std::string target = elsewhere + "/quillomate/registry.db";
  ::setenv("XDG_CONFIG_HOME", (sandbox.root() + "/config").c_str(), 1);
  std::filesystem::create_directories(folder());
  ::chmod(folder().c_str(), 0700);
  ASSERT_EQ(::symlink(target.c_str(), db().c_str()), 0);
  platform::registry::reopen();
  auto key = Key::open(Hive::CurrentUser, "K");
  ASSERT_TRUE(key) << platform::registry::openError();
  EXPECT_EQ(key->string("v"), "there");
  EXPECT_TRUE(key->setString("v", "changed"));
  EXPECT_TRUE(std::filesystem::exists(target + "-wal"));
  EXPECT_FALSE(std::filesystem::exists(db() + "-wal"));
  EXPECT_FALSE(std::filesystem::exists(db() + "-shm"));
  platform::registry::reopen();
  sqlite3* handle = nullptr;
  std::string value;
  ASSERT_EQ(sqlite3_open(target.c_str(), &handle), SQLITE_OK);
  sqlite3_exec(
      handle, "SELECT data FROM reg_values WHERE name = 'v'",
      [](void* out, int, char** row, char**) {
        *static_cast<std::string*>(out) = row[0];
        return 0;
      },
      &value, nullptr);
  sqlite3_close(handle);
  EXPECT_EQ(value, "changed");
}

TEST_F(RegistryTest, AWritersLockStopsNeitherTheOpenNorTheReads) {
  storeValue();
  for (const char* begin : {"BEGIN IMMEDIATE", "BEGIN EXCLUSIVE"}) {
    SCOPED_TRACE(begin);
    platform::registry::reopen();
    ForeignLock lock(std::string(begin) + "; UPDATE reg_values SET data = 'theirs'");
    ASSERT_TRUE(lock.held());
    auto key = Key::open(Hive::CurrentUser, "K");
    ASSERT_TRUE(key) << platform::registry::openError();
    EXPECT_EQ(key->string("v"), "4") << "the committed state";
    // A write waits briefly, then fails, naming the database and the lock.
    EXPECT_FALSE(key->setString("w", "mine"));
    EXPECT_EQ(platform::registry::lastError().rfind(db() + ": busy, locked by another program: ", 0), 0u)
        << platform::registry::lastError();
    {
      // In a transaction, the first write waits; the later ones fail at once.
      platform::registry::WriteTransaction tx;
      EXPECT_TRUE(tx.ok());
      EXPECT_FALSE(key->setString("w", "mine"));
      EXPECT_FALSE(tx.ok());
      EXPECT_NE(tx.error().find("busy, locked by another program"), std::string::npos) << tx.error();
      EXPECT_FALSE(key->setString("x", "mine"));
      EXPECT_FALSE(tx.commit());
    }
    lock.release();
    // The same connection writes once the lock is gone.
    EXPECT_EQ(key->string("v"), "theirs");
    EXPECT_TRUE(key->setString("v", "4"));
    EXPECT_FALSE(key->value("w"));
  }
}

TEST_F(RegistryTest, AnOpenStoppedByALockIsTriedAgainOnlyWhenAsked) {
  storeValue();
  // A database in rollback mode, held by a program with an exclusive lock:
  // no reader gets in.
  ForeignLock lock("PRAGMA journal_mode = DELETE; BEGIN EXCLUSIVE; UPDATE reg_values SET data = '5'");
  ASSERT_TRUE(lock.held());
  EXPECT_FALSE(Key::open(Hive::CurrentUser, "K"));
  EXPECT_EQ(platform::registry::openError().rfind(db() + ": busy, locked by another program: ", 0), 0u)
      << platform::registry::openError();
  EXPECT_FALSE(platform::registry::ensureOpen());
  lock.release();
  EXPECT_FALSE(Key::open(Hive::CurrentUser, "K")) << "the failure is kept until the open is tried again";
  EXPECT_TRUE(platform::registry::ensureOpen());
  EXPECT_EQ(platform::registry::openError(), "");
  EXPECT_EQ(Key::open(Hive::CurrentUser, "K")->string("v"), "5");
}

TEST_F(RegistryTest, ADamagedDatabaseIsNeitherReadNorWritten) {
  struct Case {
    const char* what;
    std::function<void()> damage;
    const char* reason;
  };
  for (const auto& c : {Case{"not a database", [&] { testing_support::writeFile(db(), std::string(4096, 'x')); },
                             "file is not a database"},
                        Case{"a page overwritten",
                             [&] {
                               auto key = Key::create(Hive::CurrentUser, "Many");
                               for (int i = 0; i < 400; ++i)
                                 ASSERT_TRUE(key->setString("value " + std::to_string(i), std::string(100, 'v')));
                               platform::registry::reopen();
                               std::string bytes = testing_support::readFile(db());
                               ASSERT_GT(bytes.size(), 5u * 4096);
                               bytes.replace(2 * 4096, 4096, std::string(4096, '\xff'));
                               testing_support::writeFile(db(), bytes);
                             },
                             "the database's check reports"}}) {
    SCOPED_TRACE(c.what);
    platform::registry::reopen();
    std::filesystem::remove_all(folder());
    std::filesystem::create_directories(folder());
    c.damage();
    const std::string before = testing_support::readFile(db());
    platform::registry::reopen();
    EXPECT_FALSE(Key::create(Hive::CurrentUser, "K"));
    EXPECT_FALSE(platform::registry::ensureOpen());
    std::string why = platform::registry::openError();
    EXPECT_EQ(why.rfind(db() + ": damaged: ", 0), 0u) << why;
    EXPECT_NE(why.find(c.reason), std::string::npos) << why;
    platform::registry::WriteTransaction tx;
    EXPECT_FALSE(tx.ok());
    EXPECT_EQ(tx.error(), why);
    platform::registry::reopen();
    EXPECT_TRUE(testing_support::readFile(db()) == before) << "the file is untouched";
  }
}

// SQLite would open a FIFO under the database's name or a companion's, and
// wait there for a writer that never comes.
TEST_F(RegistryTest, AFifoAtTheDatabaseOrACompanionIsRefusedUnopened) {
  for (const char* suffix : {"", "-journal", "-wal", "-shm"}) {
    SCOPED_TRACE(std::string("registry.db") + suffix);
    platform::registry::reopen();
    std::filesystem::remove_all(folder());
    storeValue();
    const std::string name = db() + suffix;
    std::filesystem::remove(name);
    ASSERT_EQ(::mkfifo(name.c_str(), 0600), 0);
    // In a child, so that a wait ends the child and not the tests.
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::alarm(10);
      bool opened = platform::registry::ensureOpen();
      std::string why = platform::registry::openError();
      _exit(!opened && why == db() + ": " + name + " is a FIFO, not a file of the database" ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status)) << "the open waited on the FIFO";
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0) << "the open is refused naming the FIFO";
    std::filesystem::remove(name);
  }
}

TEST_F(RegistryTest, AWriteTransactionKeepsAllOrNothing) {
  auto key = Key::create(Hive::CurrentUser, "K");
  ASSERT_TRUE(key);
  {
    platform::registry::WriteTransaction tx;
    ASSERT_TRUE(tx.ok()) << tx.error();
    EXPECT_TRUE(key->setString("a", "1"));
    EXPECT_TRUE(key->setSubkeyDefault("Sub\\Deeper", "2"));
    EXPECT_EQ(key->string("a"), "1") << "reads inside see the writes";
    // Not committed: nothing stays.
  }
  EXPECT_FALSE(key->value("a"));
  EXPECT_FALSE(key->openSubkey("Sub"));
  {
    platform::registry::WriteTransaction tx;
    EXPECT_TRUE(key->setString("a", "1"));
    {
      platform::registry::WriteTransaction inner;
      EXPECT_TRUE(inner.ok());
      EXPECT_TRUE(key->setString("b", "2"));
      EXPECT_TRUE(inner.commit()) << "the inner one joins the outer one";
    }
    EXPECT_FALSE(key->deleteSubkey("Missing")) << "a refusal is no failure";
    EXPECT_TRUE(tx.ok());
    EXPECT_TRUE(tx.commit()) << tx.error();
    EXPECT_EQ(tx.error(), "");
  }
  EXPECT_EQ(key->string("a"), "1");
  EXPECT_EQ(key->string("b"), "2");
}

}  // namespace

namespace {

// The tables as an earlier version made them, whose key ids SQLite handed
// out again once the newest key had been deleted.
void makeEarlierDatabase(const std::string& path, const char* journal = "WAL") {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  sqlite3* handle = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &handle), SQLITE_OK);
  std::string sql = std::string("PRAGMA journal_mode = ") + journal + ";" +
      "CREATE TABLE reg_keys(id INTEGER PRIMARY KEY,"
      "  parent INTEGER REFERENCES reg_keys(id) ON DELETE CASCADE,"
      "  name TEXT NOT NULL COLLATE NOCASE, UNIQUE(parent, name));"
      "CREATE TABLE reg_values(key INTEGER NOT NULL REFERENCES reg_keys(id) ON DELETE CASCADE,"
      "  name TEXT NOT NULL COLLATE NOCASE, type INTEGER NOT NULL, data BLOB NOT NULL, PRIMARY KEY(key, name));"
      "INSERT INTO reg_keys VALUES (1, NULL, 'HKEY_CURRENT_USER'), (2, NULL, 'HKEY_LOCAL_MACHINE'),"
      "  (3, 1, 'Software'), (4, 3, 'Kept'), (5, 3, 'A');"
      "INSERT INTO reg_values VALUES (4, 'v', 1, CAST('4' AS BLOB)), (5, '', 1, CAST('a' AS BLOB));";
  EXPECT_EQ(sqlite3_exec(handle, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(handle);
  sqlite3_close(handle);
}

// The first column of the first row of a query, on a connection of its own.
std::string queryOf(const std::string& path, const char* query) {
  sqlite3* handle = nullptr;
  std::string schema;
  if (sqlite3_open_v2(path.c_str(), &handle, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_exec(
        handle, query,
        [](void* out, int, char** values, char**) {
          *static_cast<std::string*>(out) = values[0] ? values[0] : "";
          return 0;
        },
        &schema, nullptr);
  }
  sqlite3_close(handle);
  return schema;
}

std::string schemaOf(const std::string& path) {
  return queryOf(path, "SELECT sql FROM sqlite_master WHERE name = 'reg_keys'");
}

// Keys and values in the database, as rows, for comparing states.
std::string storedRows(const std::string& path) {
  sqlite3* handle = nullptr;
  std::string rows;
  if (sqlite3_open_v2(path.c_str(), &handle, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_exec(
        handle,
        "SELECT 'key', id, parent, name FROM reg_keys UNION ALL SELECT 'value', key, name, CAST(data AS TEXT) FROM reg_values",
        [](void* out, int n, char** values, char**) {
          for (int i = 0; i < n; ++i) *static_cast<std::string*>(out) += std::string(values[i] ? values[i] : "NULL") + "|";
          *static_cast<std::string*>(out) += "\n";
          return 0;
        },
        &rows, nullptr);
  }
  sqlite3_close(handle);
  return rows;
}

}  // namespace

// A handle on a deleted key stays stale: the id of its key is never given to
// a key made later, in a new database and in one an earlier version made.
TEST_F(RegistryTest, AHandleOnADeletedKeyNeverReachesAKeyMadeLater) {
  struct Case {
    const char* what;
    bool earlier;
  };
  for (const auto& c : {Case{"a new database", false}, Case{"a database of an earlier version", true}}) {
    SCOPED_TRACE(c.what);
    platform::registry::reopen();
    std::filesystem::remove_all(folder());
    if (c.earlier) makeEarlierDatabase(db());
    auto root = Key::create(Hive::CurrentUser, "Software");
    ASSERT_TRUE(root);
    // The newest key, deleted by the first write.
    auto a = root->createSubkey("A");
    ASSERT_TRUE(a);
    ASSERT_TRUE(root->deleteSubkey("A"));
    auto b = root->createSubkey("B");
    ASSERT_TRUE(b);
    EXPECT_FALSE(a->exists());
    EXPECT_FALSE(a->setString("Color", "x"));
    EXPECT_FALSE(a->createSubkey("Sub"));
    EXPECT_FALSE(a->setSubkeyDefault("Sub", "x"));
    EXPECT_FALSE(a->value("Color"));
    EXPECT_EQ(a->path(), "");
    EXPECT_TRUE(b->valueNames().empty());
    EXPECT_TRUE(b->subkeyNames().empty());
    EXPECT_EQ(root->subkeyNames(), (c.earlier ? std::vector<std::string>{"B", "Kept"} : std::vector<std::string>{"B"}));
    if (c.earlier) {
      EXPECT_EQ(root->openSubkey("Kept")->string("v"), "4") << "the earlier data is kept";
      EXPECT_NE(schemaOf(db()).find("AUTOINCREMENT"), std::string::npos) << schemaOf(db());
      // The ids that were given stay where they were.
      EXPECT_EQ(Key::open(Hive::CurrentUser, "Software\\Kept")->path(), "Software\\Kept");
      // Deleting a key still deletes its values.
      ASSERT_TRUE(root->deleteSubkey("Kept"));
      EXPECT_EQ(storedRows(db()).find("value|4|"), std::string::npos) << storedRows(db());
    }
  }
}

// An earlier version's database (here one in rollback mode, as a database
// made by hand is) is changed only by a write: read-only, or while another
// program holds its lock, it is read as it is.
TEST_F(RegistryTest, ADatabaseOfAnEarlierVersionIsReadAsItIs) {
  sandbox.shareWithOtherUsers();  // a child runs as another user
  makeEarlierDatabase(db(), "DELETE");
  {
    ForeignLock lock("BEGIN IMMEDIATE; UPDATE reg_values SET data = 'theirs' WHERE key = 4");
    ASSERT_TRUE(lock.held());
    auto kept = Key::open(Hive::CurrentUser, "Software\\Kept");
    ASSERT_TRUE(kept) << platform::registry::openError();
    EXPECT_EQ(kept->string("v"), "4");
    EXPECT_EQ(Key::open(Hive::CurrentUser, "Software\\A")->string(""), "a");
  }
  platform::registry::reopen();
  EXPECT_EQ(schemaOf(db()).find("AUTOINCREMENT"), std::string::npos) << "opening and reading changed nothing";
  for (std::string dir = folder(); dir.size() >= sandbox.root().size(); dir = std::filesystem::path(dir).parent_path())
    ::chmod(dir.c_str(), 0755);
  ::chmod(db().c_str(), 0444);
  const std::string unlocked = testing_support::readFile(db());
  EXPECT_TRUE(asUnprivilegedChild([] {
    auto kept = Key::open(Hive::CurrentUser, "Software\\Kept");
    return kept && kept->string("v") == "theirs" && !kept->setString("v", "5");
  }));
  EXPECT_TRUE(testing_support::readFile(db()) == unlocked) << "the file is untouched";
  EXPECT_EQ(schemaOf(db()).find("AUTOINCREMENT"), std::string::npos);
  EXPECT_EQ(queryOf(db(), "PRAGMA journal_mode"), "delete");
  // The first write makes both changes.
  ::chmod(db().c_str(), 0600);
  platform::registry::reopen();
  ASSERT_TRUE(Key::open(Hive::CurrentUser, "Software\\Kept")->setString("w", "1"));
  EXPECT_NE(schemaOf(db()).find("AUTOINCREMENT"), std::string::npos);
  EXPECT_EQ(queryOf(db(), "PRAGMA journal_mode"), "wal");
  EXPECT_EQ(Key::open(Hive::CurrentUser, "Software\\Kept")->string("v"), "theirs");
}

// A value given to this process alone: every read sees it, whatever is
// stored, and nothing of it reaches the database.
TEST_F(RegistryTest, AnOverlayValueIsReadButNeverStored) {
  using platform::registry::Value;
  using platform::registry::ValueType;
  ASSERT_TRUE(Key::create(Hive::CurrentUser, "Software"));
  const std::string empty = storedRows(db());
  platform::registry::setOverlayValue(Hive::LocalMachine, "Software\\Ide\\2.0", "RootDir",
                                      Value{ValueType::String, "/opt/ide"});
  {
    // The keys on its path open, though none is stored.
    auto ide = Key::open(Hive::LocalMachine, "software\\ide");
    ASSERT_TRUE(ide);
    EXPECT_TRUE(ide->exists());
    EXPECT_EQ(ide->subkeyNames(), std::vector<std::string>{"2.0"});
    auto key = ide->openSubkey("2.0");
    ASSERT_TRUE(key);
    EXPECT_EQ(key->string("rootdir"), "/opt/ide");
    EXPECT_EQ(key->valueNames(), std::vector<std::string>{"RootDir"});
    EXPECT_EQ(key->path(), "Software\\Ide\\2.0");
    EXPECT_EQ(Key::create(Hive::LocalMachine, "Software\\Ide\\2.0")->string("RootDir"), "/opt/ide");
    EXPECT_EQ(Key::open(Hive::LocalMachine, "")->subkeyNames(), std::vector<std::string>{"Software"});
    EXPECT_FALSE(Key::open(Hive::CurrentUser, "Software\\Ide")) << "the other hive has no such key";
    EXPECT_FALSE(Key::open(Hive::LocalMachine, "Software\\Ide\\3.0"));
    EXPECT_EQ(storedRows(db()), empty);

    // Writes through it are stored; the overlay value still wins.
    EXPECT_TRUE(key->setString("Other", "x"));
    EXPECT_TRUE(key->setString("RootDir", "/stored"));
    EXPECT_EQ(key->string("RootDir"), "/opt/ide");
    EXPECT_EQ(key->valueNames(), (std::vector<std::string>{"Other", "RootDir"}));
    EXPECT_EQ(Key::open(Hive::LocalMachine, "Software\\Ide\\2.0")->string("RootDir"), "/opt/ide");
  }
  // No value at all: a stored one is hidden.
  platform::registry::setOverlayValue(Hive::LocalMachine, "Software\\Ide\\2.0", "RootDir", std::nullopt);
  EXPECT_FALSE(Key::open(Hive::LocalMachine, "Software\\Ide\\2.0")->value("RootDir"));
  EXPECT_EQ(Key::open(Hive::LocalMachine, "Software\\Ide\\2.0")->valueNames(), std::vector<std::string>{"Other"});
  platform::registry::clearOverlayValue(Hive::LocalMachine, "Software\\Ide\\2.0", "RootDir");
  EXPECT_EQ(Key::open(Hive::LocalMachine, "Software\\Ide\\2.0")->string("RootDir"), "/stored");
}

// With no key of its path stored, a handle it gave stays usable, and stale
// once the overlay is gone.
TEST_F(RegistryTest, AKeyOnlyTheOverlayHoldsIsGoneWithIt) {
  using platform::registry::Value;
  using platform::registry::ValueType;
  platform::registry::setOverlayValue(Hive::LocalMachine, "Software\\Ide\\2.0", "RootDir",
                                      Value{ValueType::String, "/opt/ide"});
  auto key = Key::open(Hive::LocalMachine, "Software\\Ide\\2.0");
  ASSERT_TRUE(key);
  EXPECT_FALSE(key->deleteValue("RootDir")) << "nothing stored to delete";
  EXPECT_FALSE(Key::open(Hive::LocalMachine, "Software")->deleteSubkey("Ide"));
  platform::registry::clearOverlayValue(Hive::LocalMachine, "Software\\Ide\\2.0", "RootDir");
  EXPECT_FALSE(key->exists());
  EXPECT_FALSE(key->value("RootDir"));
  EXPECT_FALSE(Key::open(Hive::LocalMachine, "Software\\Ide"));
}

namespace {

// The config folder and the store's names are joined by one slash, also
// where the config folder is the root.
TEST_F(RegistryTest, ThePathOfTheStoreHasNoDoubledSlash) {
  for (const auto& [config, expected] : {std::pair{"/", "/quillomate/registry.db"},
                                         std::pair{"/a/b/", "/a/b/quillomate/registry.db"}}) {
    ::setenv("XDG_CONFIG_HOME", config, 1);
    EXPECT_EQ(platform::registry::databasePath(), expected) << config;
  }
}

// Runs `check` in a child with SIGXFSZ ignored, as idehost runs, under a
// file-size limit of `limit` bytes; true when it returned true.
bool underFileSizeLimit(rlim_t limit, const std::function<bool()>& check) {
  pid_t pid = ::fork();
  if (pid == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit rl {limit, limit};
    if (::setrlimit(RLIMIT_FSIZE, &rl) != 0) ::_exit(2);
    platform::registry::reopen();
    ::_exit(check() ? 0 : 1);
  }
  return childSucceeded(pid);
}

// A file-size limit that leaves no room for the store, or for a change to
// it, is named as the reason, not as a disk I/O error.
TEST_F(RegistryTest, AFileSizeLimitThatStopsTheStoreIsNamed) {
  // The first run: no store yet, and the limit leaves no room for its tables.
  EXPECT_TRUE(underFileSizeLimit(16384, [] {
    bool refused = !Key::create(Hive::CurrentUser, "K");
    std::string why = platform::registry::openError();
    if (refused && why == platform::registry::databasePath() +
                              ": the file-size limit (ulimit -f) of 16384 bytes leaves no room for it (File too large)")
      return true;
    std::cerr << "said: " << why << "\n";
    return false;
  }));
  platform::registry::reopen();
  ASSERT_TRUE(Key::create(Hive::CurrentUser, "K")) << "the next run makes it";
  // A store too large to be read as it stands under the limit, and a change
  // that would take it past the limit.
  ASSERT_TRUE(Key::open(Hive::CurrentUser, "K")->setString("big", std::string(40000, 'b')));
  platform::registry::reopen();
  const auto size = static_cast<rlim_t>(std::filesystem::file_size(db()));
  const std::string before = testing_support::readFile(db());
  EXPECT_TRUE(underFileSizeLimit(size, [size] {
    auto key = Key::open(Hive::CurrentUser, "K");
    bool refused = key && !key->setString("bigger", std::string(2 * size, 'c'));
    std::string why = platform::registry::lastError();
    if (refused && why == platform::registry::databasePath() + ": the file-size limit (ulimit -f) of " +
                              std::to_string(size) + " bytes leaves no room for the change (File too large)")
      return true;
    std::cerr << "said: " << why << "\n";
    return false;
  }));
  EXPECT_TRUE(testing_support::readFile(db()) == before);
  EXPECT_FALSE(Key::open(Hive::CurrentUser, "K")->value("bigger"));
}

// The store's files are opened through /proc/self/fd: without /proc, what
// is missing is /proc, not the store.
TEST_F(RegistryTest, WithoutProcTheStoreSaysSo) {
  storeValue();
  std::optional<int> status = testing_support::statusWithoutProc([] {
    platform::registry::reopen();
    bool refused = !Key::open(Hive::CurrentUser, "K");
    std::string why = platform::registry::openError();
    if (refused && why == platform::registry::databasePath() +
                              ": /proc is not mounted, and the files are opened through /proc/self/fd")
      return 0;
    std::cerr << "said: " << why << "\n";
    return 1;
  });
  if (!status) GTEST_SKIP() << "no mount namespace of our own here";
  EXPECT_EQ(*status, 0);
}

// What the open step hook does: rename `from` to `to` at `step`, then plant
// another store where the checked one was.
struct FolderMove {
  const char* step = nullptr;
  std::string from, to, planted;
  int plantedWatch = -1;
};
FolderMove gMove;

void moveAtStep(const char* step) {
  if (std::string(step) != gMove.step) return;
  std::filesystem::rename(gMove.from, gMove.to);
  makeEarlierDatabase(gMove.planted, "DELETE");
  sqlite3* handle = nullptr;
  sqlite3_open(gMove.planted.c_str(), &handle);
  sqlite3_exec(handle, "UPDATE reg_values SET data = CAST('planted' AS BLOB) WHERE name = 'v'", nullptr, nullptr,
               nullptr);
  sqlite3_close(handle);
  ::chmod(std::filesystem::path(gMove.planted).parent_path().c_str(), 0700);
  // Whatever is made in the planted store's folder from now on.
  gMove.plantedWatch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ::inotify_add_watch(gMove.plantedWatch, std::filesystem::path(gMove.planted).parent_path().c_str(), IN_CREATE);
}

// The names of the files made in a watched folder so far, in order.
std::vector<std::string> madeIn(int watch) {
  std::vector<std::string> names;
  alignas(struct inotify_event) char buffer[4096];
  for (ssize_t n; (n = ::read(watch, buffer, sizeof buffer)) > 0;) {
    for (char* at = buffer; at < buffer + n;) {
      auto* event = reinterpret_cast<struct inotify_event*>(at);
      if (event->len > 0) names.emplace_back(event->name);
      at += sizeof(struct inotify_event) + event->len;
    }
  }
  return names;
}

// The store is opened, read and written in the folder that was checked,
// with its log and journal beside it: a folder above it renamed after the
// check, and another store put where it was, are never met.
TEST_F(RegistryTest, TheStoreIsOpenedInTheFolderThatWasChecked) {
  struct Row {
    const char* step;  // when the folder above the store is renamed
    bool earlier;      // a store in rollback mode: its first write makes a journal
  };
  for (const Row row : {Row{"checked", false}, Row{"checked", true}, Row{"opened", false}, Row{"opened", true}}) {
    SCOPED_TRACE(std::string(row.step) + (row.earlier ? ", an earlier store" : ", a new store"));
    const std::string base = sandbox.root() + "/" + row.step + (row.earlier ? "-earlier" : "-new");
    ::setenv("XDG_CONFIG_HOME", (base + "/config").c_str(), 1);
    std::filesystem::create_directories(folder());
    ::chmod(folder().c_str(), 0700);
    if (row.earlier) makeEarlierDatabase(db(), "DELETE");
    gMove = {row.step, base + "/config", base + "/moved", db()};
    const std::string checked = base + "/moved/quillomate/registry.db";
    int ownWatch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(::inotify_add_watch(ownWatch, folder().c_str(), IN_CREATE), 0);
    platform::registry::database::setOpenStepHook(moveAtStep);
    platform::registry::reopen();
    auto key = Key::create(Hive::CurrentUser, "Software\\Kept");
    platform::registry::database::setOpenStepHook(nullptr);
    ASSERT_TRUE(key) << platform::registry::openError();
    ASSERT_TRUE(std::filesystem::exists(checked)) << "the folder was not moved";
    EXPECT_EQ(key->string("v"), row.earlier ? std::optional<std::string>("4") : std::nullopt);
    EXPECT_TRUE(key->setString("v", "written")) << platform::registry::lastError();
    EXPECT_TRUE(std::filesystem::exists(checked + "-wal"));
    EXPECT_TRUE(std::filesystem::exists(checked + "-shm"));
    const std::vector<std::string> ownMade = madeIn(ownWatch);
    if (row.earlier) {
      EXPECT_NE(std::find(ownMade.begin(), ownMade.end(), "registry.db-journal"), ownMade.end())
          << "no journal in the checked folder";
    }
    EXPECT_EQ(madeIn(gMove.plantedWatch), std::vector<std::string>{}) << "files made beside the planted store";
    platform::registry::reopen();
    EXPECT_EQ(queryOf(checked, "SELECT data FROM reg_values WHERE name = 'v' AND key ="
                               " (SELECT id FROM reg_keys WHERE name = 'Kept')"),
              "written");
    EXPECT_EQ(queryOf(gMove.planted, "SELECT data FROM reg_values WHERE name = 'v'"), "planted");
    EXPECT_EQ(queryOf(gMove.planted, "SELECT COUNT(*) FROM reg_values"), "2") << "the planted store was written";
    ::close(ownWatch);
    ::close(gMove.plantedWatch);
  }
}

}  // namespace
