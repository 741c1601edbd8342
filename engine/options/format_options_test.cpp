/*
 * Checks how the engine turns stored profile texts into formatting options, from the C-style
 * number conversion up to complete FormatOptions objects. Most tests write texts under a profile
 * in the settings store, build a FormatOptions, which reads the store, and compare its values with
 * expected numbers or with FormatOptions::defaults(). The stored number is usually chosen to
 * differ from the engine default, so that a value that was read can be told from one that was not.
 * Order matters: the texts and the LastUser name have to be in place before the object is built.
 * Two tests also use SettingsKey directly.
 */
#include "engine/options/format_options.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "engine/options/settings_key.h"
#include "platform/registry.h"
#include "settings/option_table.h"
#include "settings/store.h"
#include "tests/test_support.h"

namespace {

using engine::FormatOptions;
using platform::registry::Key;
using settings::Group;
using settings::Option;
using settings::OptionTable;
namespace store = settings::store;

// GoogleTest builds a new fixture object for each test, so each one starts with its own sandbox_.
// The helpers write through root(), which creates the root key when it is missing; a test that
// needs the root to be absent must not call them first.
class FormatOptionsTest : public ::testing::Test {
 protected:
  Key root() { return *Key::create(store::kHive, store::kRoot); }
  void setLastUser(const std::string& name) { root().setSubkeyDefault(store::kLastUserPath, name); }
  // Although this method shares its name with the namespace alias, store::profileSection still
  // finds the namespace, because a name before :: is looked up among namespaces and types only.
  // ASSERT_TRUE returns from this helper alone; the calling test goes on with the failure
  // recorded.
  void store(const std::string& profile, std::string_view path, const std::string& text) {
    ASSERT_TRUE(root().setSubkeyDefault(store::profileSection(profile) + "\\" + std::string(path), text));
  }
  // Opens rather than creates, so that asking does not bring about the key whose absence is being
  // tested.
  bool keyExists(const std::string& path) { return Key::open(store::kHive, path).has_value(); }

  // Walks the option table instead of a fixed list, so an option or group added to the table is
  // compared without a change here.
  static void expectAllDefaults(const FormatOptions& o) {
    auto d = FormatOptions::defaults();
    for (const auto& info : OptionTable::options()) EXPECT_EQ(o.value(info.id), d.value(info.id)) << info.path;
    for (const auto& g : OptionTable::groups()) EXPECT_EQ(o.group(g.id), d.group(g.id)) << g.prefix;
  }

  testing_support::Sandbox sandbox_;
};

// Parsing skips leading white space, takes one sign and stops at the first character that is no
// digit, so "+-3" gives 0. Large numbers keep their low 32 bits instead of being clamped:
// 4294967297 is 2^32 + 1 and gives 1. Fifty nines are 10^50 - 1, and 10^50 is a multiple of 2^32,
// which leaves -1.
TEST(AtolValue, FollowsTheCLibraryAndWrapsInsteadOfOverflowing) {
  struct Case {
    const char* text;
    std::int32_t expected;
  } cases[] = {
      {"0", 0}, {"1", 1}, {"01", 1}, {"1x", 1}, {"-1", -1}, {"+7", 7}, {" \t\n12abc", 12}, {"abc", 0}, {"", 0},
      {"-", 0}, {"- 3", 0}, {"+-3", 0}, {"3 4", 3}, {"70000", 70000},
      {"2147483647", 2147483647}, {"2147483648", -2147483647 - 1}, {"-2147483648", -2147483647 - 1},
      {"4294967297", 1}, {"123456789012", -1097262572}, {"99999999999999999999", 1661992959},
      {"99999999999999999999999999999999999999999999999999", -1},
  };
  for (const auto& c : cases) EXPECT_EQ(engine::atolValue(c.text), c.expected) << '"' << c.text << '"';
}

// Each text stored once as an integer value and once as a Boolean value.
TEST_F(FormatOptionsTest, ConvertsStoredTexts) {
  // Integers keep the low 16 bits, while a Boolean compares the 32-bit result with 1. So "70000"
  // gives 70000 - 65536 = 4464, "65537" is the integer 1 yet false, and "4294967297" has already
  // wrapped to 1 in 32 bits and is true.
  struct Case {
    const char* text;
    std::int16_t integer;
    bool boolean;
  } cases[] = {
      {"1", 1, true},         {"01", 1, true},       {"1x", 1, true},       {" 1", 1, true},
      {"2", 2, false},        {"-1", -1, false},     {"true", 0, false},    {"", 0, false},
      {"0", 0, false},        {"abc", 0, false},     {"12abc", 12, false},  {"70000", 4464, false},
      {"-70000", -4464, false}, {"32768", -32768, false}, {"65537", 1, false},  {"4294967297", 1, true},
      {"99999999999999999999", -1, false},
  };
  for (const auto& c : cases) {
    store("Default", OptionTable::option(Option::AssignmentMaxSpaces).path, c.text);
    // Engine default true, so a false reading is visible.
    store("Default", OptionTable::option(Option::PreserveVariableCase).path, c.text);
    // A group member takes the same conversion as a plain integer option, by way of
    // ReadIndentGroup.
    store("Default", OptionTable::memberPath(Group::For, settings::Block), c.text);
    // Built anew in each round, after the three texts have replaced those of the round before.
    FormatOptions o;
    EXPECT_EQ(o.value(Option::AssignmentMaxSpaces), c.integer) << '"' << c.text << '"';
    EXPECT_EQ(o.flag(Option::PreserveVariableCase), c.boolean) << '"' << c.text << '"';
    // A Boolean option is held as 1 or 0, not as the number read: "2" gives 0 here.
    EXPECT_EQ(o.value(Option::PreserveVariableCase), c.boolean ? 1 : 0) << '"' << c.text << '"';
    EXPECT_EQ(o.group(Group::For)[settings::Block], c.integer) << '"' << c.text << '"';
  }
}

// Formatting writes nothing to the store: a missing root or profile key
// reads as a profile without values, and stays missing.
TEST_F(FormatOptionsTest, AMissingProfileGivesEngineDefaultsAndIsNotCreated) {
  struct Case {
    const char* what;
    std::function<void()> make;
  };
  const std::string settingsKey = std::string(store::kRoot) + "\\Settings";
  // In the last case Default holds 7 but LastUser names another profile. Engine defaults are still
  // expected, so a missing profile does not fall back to the stored Default.
  for (const auto& c : {Case{"an empty store", [] {}},
                        Case{"a root without profiles", [&] { root(); }},
                        Case{"LastUser naming a missing profile", [&] {
                               store("Default", OptionTable::option(Option::IndentCharsPerIndent).path, "7");
                               setLastUser("Ghost");
                             }}}) {
    SCOPED_TRACE(c.what);
    // Removes what the previous case left behind, since all three run in one sandbox.
    if (auto existing = Key::open(store::kHive, "Software")) existing->deleteSubkey("Morvane");
    c.make();
    // The state is recorded after the case is set up and before the options are read, so a
    // difference found below can only come from the reading.
    bool hadRoot = keyExists(std::string(store::kRoot));
    std::vector<std::string> profiles;
    if (auto settings = Key::open(store::kHive, settingsKey)) profiles = settings->subkeyNames();
    expectAllDefaults(FormatOptions());
    EXPECT_EQ(keyExists(std::string(store::kRoot)), hadRoot);
    auto settings = Key::open(store::kHive, settingsKey);
    EXPECT_EQ(settings ? settings->subkeyNames() : std::vector<std::string>{}, profiles);
  }
}

TEST_F(FormatOptionsTest, DefaultsMatchTheTable) {
  auto d = FormatOptions::defaults();
  EXPECT_EQ(d.value(Option::IndentCharsPerIndent), 3);
  EXPECT_EQ(d.value(Option::ClassDeclarationIndent), 3);
  EXPECT_EQ(d.value(Option::AssignmentMaxSpaces), 50);
  EXPECT_TRUE(d.flag(Option::PreserveVariableCase));
  EXPECT_FALSE(d.flag(Option::VarLineUpColons));
  // The members follow the order of settings::GroupMember; the two ones are Block and SingleLine.
  engine::IndentGroup expected{0, 0, 0, 1, 1, 0, 0};
  for (const auto& g : OptionTable::groups()) EXPECT_EQ(d.group(g.id), expected) << g.prefix;
}

TEST_F(FormatOptionsTest, LastUserSelectsTheProfile) {
  store("Default", OptionTable::option(Option::IndentCharsPerIndent).path, "7");
  store("Mine", OptionTable::option(Option::IndentCharsPerIndent).path, "5");
  setLastUser("Mine");
  EXPECT_EQ(FormatOptions().value(Option::IndentCharsPerIndent), 5);
}

// The terminating zero counts towards the buffer, so 98 characters are the longest name that fits
// in 99 bytes. Both profiles exist and hold 5; a result of 7 therefore shows that the name was
// dropped for Default, and not that its profile was missing, which would give 3.
TEST_F(FormatOptionsTest, ProfileNameOf98CharactersIsUsedAnd99FallsBackToDefault) {
  const auto path = OptionTable::option(Option::IndentCharsPerIndent).path;
  store("Default", path, "7");
  for (std::size_t length : {98u, 99u}) {
    std::string name(length, 'p');
    store(name, path, "5");
    setLastUser(name);
    EXPECT_EQ(FormatOptions().value(Option::IndentCharsPerIndent), length == 98 ? 5 : 7) << length;
  }
}

TEST_F(FormatOptionsTest, EmptyLastUserIsTheDefaultProfile) {
  store("Default", OptionTable::option(Option::IndentCharsPerIndent).path, "7");
  // This 9 lies directly under Settings, outside any profile; reading it would mean that the
  // profile part of the path had been left out.
  root().setSubkeyDefault("Settings\\General\\Indent Chars/Indent", "9");
  setLastUser("");
  EXPECT_EQ(FormatOptions().value(Option::IndentCharsPerIndent), 7);
}

TEST_F(FormatOptionsTest, ValueOf150CharactersReadsAsMissing) {
  const auto path = OptionTable::option(Option::AssignmentMaxSpaces).path;
  // One digit and 148 spaces make 149 characters, which fit a buffer of 150 bytes with the
  // terminating zero. One more space makes the text too long, and the engine default 50 is used
  // instead of a shortened text.
  store("Default", path, "7" + std::string(148, ' '));
  EXPECT_EQ(FormatOptions().value(Option::AssignmentMaxSpaces), 7);
  store("Default", path, "7" + std::string(149, ' '));
  EXPECT_EQ(FormatOptions().value(Option::AssignmentMaxSpaces), 50);
}

// A key that exists without a text reads as an empty text, which converts to 0 and false. Only a
// missing key gives the engine defaults, here 3 and true.
TEST_F(FormatOptionsTest, KeyWithoutDefaultValueReadsAsZero) {
  root().createSubkey("Settings\\Default\\General\\Indent Chars/Indent");
  root().createSubkey("Settings\\Default\\General\\Preserve Variable Case");
  FormatOptions o;
  EXPECT_EQ(o.value(Option::IndentCharsPerIndent), 0);
  EXPECT_FALSE(o.flag(Option::PreserveVariableCase));
}

// The paths are spelled out rather than taken from the table, so a wrong path in the table shows
// up here.
TEST_F(FormatOptionsTest, StoredValuesReachTheirFields) {
  store("Default", "VarTypes\\ConstSection\\Min Number of Elements", "5");
  store("Default", "VarTypes\\RecordSection\\Min Number of Elements", "4");
  store("Default", "Constructs\\Case\\Else\\Indents\\EndKeyword", "-2");
  store("Default", "Segments\\Uses\\Uses\\Indents\\SingleLineOption", "2");
  FormatOptions o;
  EXPECT_EQ(o.value(Option::ConstMinCount), 5);
  EXPECT_EQ(o.value(Option::RecordMinCount), 4);
  EXPECT_EQ(o.group(Group::CaseElse), (engine::IndentGroup{0, 0, 0, 1, 1, 0, -2}));
  EXPECT_EQ(o.group(Group::Uses)[settings::SingleLineOption], 2);
  // Case and CaseElse are separate groups; the -2 stored for the else part must not show in the
  // other.
  EXPECT_EQ(o.group(Group::Case), FormatOptions::defaults().group(Group::Case));
}

// Every value the engine reads, stored with a distinct number, lands in its
// own field; the two comment values are never read.
TEST_F(FormatOptionsTest, EveryReadValueHasItsOwnField) {
  // Numbers are handed out in table order, and the second pass counts again from 100 in the same
  // order. Boolean options store "1" and use up no number.
  std::int16_t n = 100;
  for (const auto& info : OptionTable::options())
    store("Default", info.path, info.kind == settings::Kind::Boolean ? "1" : std::to_string(n++));
  for (const auto& g : OptionTable::groups())
    for (int m = 0; m < settings::kGroupMemberCount; ++m)
      store("Default", OptionTable::memberPath(g.id, static_cast<settings::GroupMember>(m)), std::to_string(n++));
  FormatOptions o;
  n = 100;
  for (const auto& info : OptionTable::options()) {
    std::int16_t expected = info.kind == settings::Kind::Boolean ? 1 : n++;
    // Replaced only after n++ has run: a number was stored for the unread option too, and skipping
    // it would shift the expectations that follow.
    if (!info.engineReads) expected = info.engineDefault;
    EXPECT_EQ(o.value(info.id), expected) << info.path;
  }
  for (const auto& g : OptionTable::groups())
    for (int m = 0; m < settings::kGroupMemberCount; ++m) EXPECT_EQ(o.group(g.id)[m], n++) << g.prefix << ' ' << m;
}

TEST_F(FormatOptionsTest, UnopenableStoreGivesEngineDefaults) {
  store("Default", OptionTable::option(Option::IndentCharsPerIndent).path, "7");
  // A configuration folder that is a plain file: the database can't be opened.
  std::string blocked = sandbox_.root() + "/blocked";
  testing_support::writeFile(blocked, "x");
  // Copied into a string because the setenv below may invalidate the pointer that getenv returns.
  std::string saved = std::getenv("XDG_CONFIG_HOME");
  ::setenv("XDG_CONFIG_HOME", blocked.c_str(), 1);
  platform::registry::reopen();
  engine::SettingsKey key;
  EXPECT_FALSE(key.isOpen());
  EXPECT_EQ(key.ReadInteger("General\\Indent Chars/Indent", 42), 42);
  expectAllDefaults(FormatOptions());
  ::setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
  // The variable is put back first, so that this reopening finds the usual folder again and not
  // the blocked one.
  platform::registry::reopen();
}

TEST_F(FormatOptionsTest, ReadStringHonoursTheBufferSize) {
  store("Default", "Some\\Text", "abcd");
  root().createSubkey("Settings\\Default\\Some\\Empty");
  engine::SettingsKey key;
  ASSERT_TRUE(key.isOpen());
  // "abcd" needs five bytes with its terminating zero. With four the default comes back, not
  // "abc".
  EXPECT_EQ(key.ReadString("Some\\Text", 5, "dflt"), "abcd");
  EXPECT_EQ(key.ReadString("Some\\Text", 4, "dflt"), "dflt");
  EXPECT_EQ(key.ReadString("Some\\Empty", 5, "dflt"), "");
  EXPECT_EQ(key.ReadString("Some\\Missing", 5, "dflt"), "dflt");
  // Prefix and suffix are joined as they stand to "Some\Text". Its text "abcd" converts to 0, and
  // the default 8 is not used because the key exists.
  EXPECT_EQ(key.ReadGroupMember("Some", "\\Text", 8), 0);
}

}  // namespace
