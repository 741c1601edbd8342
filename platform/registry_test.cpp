#include "platform/registry.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>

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
  storeValue();
  ::chmod(sandbox.root().c_str(), 0755);
  ::chmod((sandbox.root() + "/config").c_str(), 0755);
  ::chmod(folder().c_str(), 0755);
  ::chmod(db().c_str(), 0);
  EXPECT_TRUE(asUnprivilegedChild([] {
    std::string expected = platform::registry::databasePath() + ": no permission: ";
    bool failed = !Key::open(Hive::CurrentUser, "K");
    std::string why = platform::registry::openError();
    if (!failed || why.rfind(expected, 0) != 0 || why.find("Permission denied") == std::string::npos) {
      std::cerr << "said: " << why << "\n";
      return false;
    }
    return true;
  }));
  EXPECT_EQ(modeOf(db()), 0u);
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
