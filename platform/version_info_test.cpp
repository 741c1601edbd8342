/*
 * Declares version blocks for the running program's path, reads them back through query, then
 * clears them again.
 */
#include "platform/version_info.h"

#include <gtest/gtest.h>

namespace vi = platform::version_info;

namespace {

TEST(VersionInfoTest, DeclaredBlocksAreFoundWithoutRegardToCase) {
  std::string self = vi::programPath();
  ASSERT_FALSE(self.empty());
  EXPECT_FALSE(vi::has(self));
  vi::declare(self, {{"\\VarFileInfo\\Translation", vi::translation(0x0409, 0x04E4)},
                     {"\\StringFileInfo\\040904E4\\ProductVersion", "4.0.5.104"}});
  EXPECT_TRUE(vi::has(self));
  // The two words come out low byte first: 0x0409 as 09 04 and 0x04E4 as E4 04.
  EXPECT_EQ(vi::query(self, "\\VarFileInfo\\Translation"), std::string("\x09\x04\xE4\x04", 4));
  EXPECT_EQ(vi::query(self, "\\STRINGFILEINFO\\040904e4\\ProductVersion"), "4.0.5.104");
  EXPECT_FALSE(vi::query(self, "\\StringFileInfo\\040904E4\\FileVersion"));
  EXPECT_FALSE(vi::query("/other", "\\VarFileInfo\\Translation"));
  // An empty declaration makes the path unknown again.
  vi::declare(self, {});
  EXPECT_FALSE(vi::has(self));
}

}  // namespace
