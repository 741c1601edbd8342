/*
 * Checks the naming rule, the lookup of loaded modules and loading by path, using the platform
 * library itself as the subject.
 */
#include "platform/modules.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include "tests/test_support.h"

namespace {

TEST(ModulesTest, FileNameRule) {
  struct Case { const char* in; const char* out; };
  for (auto c : {Case{"RAVARADE.DLL", "RAVARADE.so"}, Case{"Quillomate", "Quillomate.so"},
                 Case{"C:\\Delphi\\bin\\Ravarade.dll", "Ravarade.so"}, Case{"libx.so", "libx.so"}})
    EXPECT_EQ(platform::modules::fileNameFor(c.in), c.out) << c.in;
}

TEST(ModulesTest, FindsALoadedModuleByNameWithoutLoadingOne) {
  // The platform library is loaded in every test process.
  EXPECT_FALSE(platform::modules::findLoaded("NoSuchModule"));
  EXPECT_FALSE(platform::modules::findLoaded("ravarade"));
  // Becomes "LIBPLATFORM.so", which matches libplatform.so only because case is ignored.
  auto self = platform::modules::findLoaded("LIBPLATFORM");
  ASSERT_TRUE(self);
  // The mangled C++ name of platform::messageBox; a change to that function's parameters changes
  // this string as well.
  EXPECT_TRUE(platform::modules::findExport(self, "_ZN8platform10messageBoxEPvSt17basic_string_viewIcSt11char_traitsIcEES4_j"));
  EXPECT_FALSE(platform::modules::findExport(self, "NoSuchExport"));
}

TEST(ModulesTest, LoadsOnlyAbsolutePathsMatchingCaseInsensitively) {
  EXPECT_FALSE(platform::modules::load("libplatform.so"));
  EXPECT_FALSE(platform::modules::load(""));
  // Upper case, the .dll extension and, after the loop, backslashes put all parts of the rule to
  // work at once.
  std::string winPath = std::string(QM_BIN_DIR) + "/LIBPLATFORM.DLL";
  for (char& c : winPath) if (c == '/') c = '\\';
  auto h = platform::modules::load(winPath);
  ASSERT_TRUE(h);
  EXPECT_EQ(platform::modules::pathOf(h), std::string(QM_BIN_DIR) + "/libplatform.so");
  platform::modules::release(h);
  EXPECT_FALSE(platform::modules::load(std::string(QM_BIN_DIR) + "/missing.dll"));
}

}  // namespace
