#include "platform/temp_folder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "tests/test_support.h"

namespace {

TEST(TempFolderTest, PathEndsWithASlash) {
  testing_support::Sandbox sandbox;
  EXPECT_EQ(platform::tempPath(), sandbox.tempDir());
  ::setenv("TMPDIR", "", 1);
  EXPECT_EQ(platform::tempPath(), "/tmp/");
}

TEST(TempFolderTest, FixedNameFilesReplaceOldOnesAndNeverFollowLinks) {
  testing_support::Sandbox sandbox;
  std::string target = sandbox.root() + "/victim";
  testing_support::writeFile(target, "precious");
  ASSERT_EQ(::symlink(target.c_str(), (sandbox.tempDir() + "source.txt").c_str()), 0);

  std::FILE* f = platform::createTempFile("source.txt");
  ASSERT_TRUE(f);
  std::fputs("dump", f);
  std::fclose(f);
  EXPECT_EQ(testing_support::readFile(target), "precious");
  struct stat st {};
  ASSERT_EQ(::lstat((sandbox.tempDir() + "source.txt").c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  f = platform::createTempFile("source.txt");
  std::fputs("new", f);
  std::fclose(f);
  EXPECT_EQ(testing_support::readFile(sandbox.tempDir() + "source.txt"), "new");
}

}  // namespace
