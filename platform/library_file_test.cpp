/*
 * Checks the path rule against real files in a sandbox folder.
 */
#include "platform/library_file.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/test_support.h"

namespace {

TEST(LibraryFileTest, FollowsTheLibraryNameRule) {
  testing_support::Sandbox sandbox;
  std::string bin = sandbox.root() + "/ide/bin";
  std::filesystem::create_directories(bin);
  testing_support::writeFile(bin + "/ravarade.so", "x");
  std::string winRoot = sandbox.root() + "/ide";
  // Mixes both separators; the result carries the case found on disk, not the one asked for.
  EXPECT_EQ(platform::modules::libraryFile(winRoot + "\\bin\\RAVARADE.DLL"), bin + "/ravarade.so");
  EXPECT_EQ(platform::modules::libraryFile(bin + "/Ravarade.so"), bin + "/ravarade.so");
  EXPECT_EQ(platform::modules::libraryFile(winRoot + "\\bin\\QUILLOMATE.DLL"), "");
  // Relative paths, and folders, are never a library.
  EXPECT_EQ(platform::modules::libraryFile("bin/ravarade.so"), "");
  // The name matches here, so only the check for a regular file can turn it down.
  std::filesystem::create_directories(bin + "/folder.so");
  EXPECT_EQ(platform::modules::libraryFile(bin + "/folder.so"), "");
}

}  // namespace
