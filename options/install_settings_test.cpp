#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/registry.h"
#include "tests/test_support.h"

TEST(InstallSettingsTest, RecordsTheOptionsProgramBesideIt) {
  testing_support::Sandbox sandbox;
  std::string command = std::string(QM_BIN_DIR) + "/install-settings >/dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0);
  platform::registry::reopen();
  auto key = platform::registry::Key::open(platform::registry::Hive::CurrentUser,
                                           "Software\\Morvane\\Quillomate\\Options");
  ASSERT_TRUE(key);
  EXPECT_EQ(key->string("OptionsPath"), std::string(QM_BIN_DIR) + "/options");
}
