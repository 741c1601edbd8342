/*
 * Runs the built install-settings program through the shell and checks its exit status, the first
 * line of each output stream and what it leaves in the settings store. One test expects the path
 * of the options program to be recorded, the other expects that help and refused arguments leave
 * no database.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/registry.h"
#include "tests/test_support.h"

namespace {

std::optional<std::string> storedOptionsPath() {
  // The value comes from a child process, so the registry is reopened before each read.
  platform::registry::reopen();
  auto key = platform::registry::Key::open(platform::registry::Hive::CurrentUser,
                                           "Software\\Morvane\\Quillomate\\Options");
  return key ? key->string("OptionsPath") : std::nullopt;
}

// -- ends the options, as for any program: alone, it changes nothing.
TEST(InstallSettingsTest, RecordsTheOptionsProgramBesideIt) {
  for (const char* args : {"", " --"}) {
    SCOPED_TRACE(args);
    // Declared inside the loop, so the second round has its own sandbox and cannot pass on the
    // first round's value.
    testing_support::Sandbox sandbox;
    std::string command = std::string(QM_BIN_DIR) + "/install-settings" + args + " >/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(storedOptionsPath(), std::string(QM_BIN_DIR) + "/options");
  }
}

// --help shows the usage, whatever else is given before a --; any other
// argument is refused. Neither writes anything to the store, nor makes it.
TEST(InstallSettingsTest, HelpOrAnArgumentItDoesNotKnowWritesNothing) {
  testing_support::Sandbox sandbox;
  // Each case reuses both files; the shell's redirection empties them first.
  const std::string out = sandbox.root() + "/out", err = sandbox.root() + "/err";
  struct Case {
    std::string args;
    int status;
    std::string firstOut, firstErr;
  };
  const std::string usage = "usage: install-settings [--help]";
  for (const Case& c : {Case{"--help", 0, usage, ""}, Case{"--help --help", 0, usage, ""},
                        Case{"--help somewhere", 0, usage, ""}, Case{"somewhere --help", 0, usage, ""},
                        Case{"--frobnicate", 2, "", "install-settings: unknown option --frobnicate"},
                        Case{"somewhere", 2, "", "install-settings: takes no arguments, not somewhere"},
                        Case{"-", 2, "", "install-settings: takes no arguments, not -"},
                        // After --, --help is an argument like any other.
                        Case{"-- --help", 2, "", "install-settings: takes no arguments, not --help"},
                        Case{"-- --", 2, "", "install-settings: takes no arguments, not --"}}) {
    SCOPED_TRACE(c.args);
    // The arguments go in unquoted, so the shell splits "-- --help" into two.
    std::string command = std::string(QM_BIN_DIR) + "/install-settings " + c.args + " >" + out + " 2>" + err;
    int status = std::system(command.c_str());
    // WEXITSTATUS has a meaning only after a normal exit.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), c.status);
    // Without a line break find gives npos, and substr then returns the whole text.
    auto firstLine = [](const std::string& text) { return text.substr(0, text.find('\n')); };
    EXPECT_EQ(firstLine(testing_support::readFile(out)), c.firstOut);
    EXPECT_EQ(firstLine(testing_support::readFile(err)), c.firstErr);
    EXPECT_FALSE(std::filesystem::exists(sandbox.root() + "/config/quillomate/registry.db"));
  }
}

}  // namespace
