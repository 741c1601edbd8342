/*
 * Tests the profile functions against the real option table. The first test checks the profile
 * table named by QM_FUZZ_PROFILES, the second draws random profiles and looks at which values came
 * up, and the third writes a random table to a file and reads it back, alone and joined to the
 * main one. Seeds are fixed, so a result doesn't vary from run to run.
 */
#include "engine/fuzz/profiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <set>

#include "settings/option_table.h"
#include "tests/test_support.h"

namespace {

using fuzzcheck::Profile;

// folder must end with a separator, as the name is simply appended. The temporary stream closes at
// the end of its statement, so the text is in the file before a caller reads it.
std::string WriteFile(const std::string& folder, const std::string& name, const std::string& text) {
  std::string path = folder + name;
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

TEST(Profiles, TheTableMovesEveryOptionWithinItsRange) {
  auto profiles = fuzzcheck::ReadProfiles(QM_FUZZ_PROFILES);
  EXPECT_EQ(profiles.front().name, "defaults");
  EXPECT_EQ(fuzzcheck::CheckProfiles(profiles), std::vector<std::string>{});
}

TEST(Profiles, RandomOnesAreReplayableAndGiveEveryOfferedOptionAValueInRange) {
  auto a = fuzzcheck::RandomProfiles(40, 7);
  ASSERT_EQ(a.size(), 40u);
  EXPECT_EQ(a[0].name, "r7-1");
  auto again = fuzzcheck::RandomProfiles(40, 7);
  auto other = fuzzcheck::RandomProfiles(40, 8);
  for (std::size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(a[i].values, again[i].values);
    EXPECT_NE(a[i].values, other[i].values);
  }
  std::vector<Profile> withDefaults{{"defaults", {}}};
  withDefaults.insert(withDefaults.end(), a.begin(), a.end());
  // everyOption is false because random profiles leave out the options the dialog doesn't offer,
  // which would be reported as keeping their defaults.
  EXPECT_EQ(fuzzcheck::CheckProfiles(withDefaults, false), std::vector<std::string>{});

  // Every option the dialog shows, each bounded number at both of its ends.
  std::map<std::string, std::set<std::string>> seen;
  for (const auto& p : a)
    for (const auto& [path, value] : p.values) seen[path].insert(value);
  for (const auto& o : settings::OptionTable::options()) {
    if (o.hidden || !o.engineReads) {
      EXPECT_FALSE(seen.count(std::string(o.path))) << o.path;
      continue;
    }
    // An option that was not drawn gets an empty set here, and each of the checks below fails on
    // that.
    const auto& values = seen[std::string(o.path)];
    if (o.kind == settings::Kind::Integer && o.range.bounded()) {
      // Each end is drawn at least a quarter of the time, so 40 profiles miss a given one with a
      // chance of at most 0.75 to the 40th, about one in 100,000.
      EXPECT_TRUE(values.count(std::to_string(o.range.low))) << o.path;
      EXPECT_TRUE(values.count(std::to_string(o.range.high))) << o.path;
    } else if (o.kind == settings::Kind::Integer) {
      EXPECT_TRUE(values.count("-2147483648") && values.count("2147483647")) << o.path;
    } else {
      EXPECT_GE(values.size(), 2u) << o.path;
    }
  }
  for (const auto& g : settings::OptionTable::groups())
    for (int m = 0; m < settings::kGroupMemberCount; ++m) {
      auto path = settings::OptionTable::memberPath(g.id, static_cast<settings::GroupMember>(m));
      // Tests both directions: a member in the dialog must have values, and one outside it must
      // have none.
      EXPECT_EQ(seen.count(path) == 1, g.members[m].inDialog) << path;
    }
}

TEST(Profiles, ARandomTableReadsBackAndJoinsAnother) {
  testing_support::Sandbox sandbox;
  auto random = fuzzcheck::RandomProfiles(3, 11);
  std::string table = fuzzcheck::ProfileTable(random, "three\nprofiles");
  // rfind from position 0 tests for a prefix only.
  EXPECT_EQ(table.rfind("# three\n# profiles\noption ", 0), 0u) << table.substr(0, 80);
  std::string path = WriteFile(sandbox.tempDir(), "random.txt", table);
  auto read = fuzzcheck::ReadProfiles(path);
  // The three random profiles and "defaults", which ReadProfiles puts first.
  ASSERT_EQ(read.size(), 4u);
  for (std::size_t i = 0; i < random.size(); ++i) {
    EXPECT_EQ(read[i + 1].name, random[i].name);
    auto expected = random[i].values, got = read[i + 1].values;
    // Sorted because values come back in the order of the rows, which need not be that of the
    // profile.
    std::sort(expected.begin(), expected.end());
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, expected);
  }

  auto both = fuzzcheck::ReadProfiles(std::string(QM_FUZZ_PROFILES) + ":" + path);
  auto main = fuzzcheck::ReadProfiles(QM_FUZZ_PROFILES);
  // "defaults" is added once for the whole list of paths, so joining adds only the three columns.
  ASSERT_EQ(both.size(), main.size() + 3);
  EXPECT_EQ(both[main.size()].name, "r11-1");
  // Reading the same table twice repeats its names.
  EXPECT_THROW(fuzzcheck::ReadProfiles(path + ":" + path), std::runtime_error);
  EXPECT_THROW(fuzzcheck::ReadProfiles(sandbox.tempDir() + "missing.txt"), std::runtime_error);
}

}  // namespace
