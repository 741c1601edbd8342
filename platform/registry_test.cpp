#include "platform/registry.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <sys/wait.h>
#include <fstream>
#include <unistd.h>

#include "tests/test_support.h"

using platform::registry::Hive;
using platform::registry::Key;

namespace {

class RegistryTest : public ::testing::Test {
 protected:
  testing_support::Sandbox sandbox;
};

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

}  // namespace
