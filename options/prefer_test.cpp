/*
 * Checks the preferences component against a sandboxed registry and, in the last test, against an
 * INI file. The fixture opens a registry store and gives the tests two helpers that go to the
 * registry directly, so that what TPreferences writes is checked without its own reads, and texts
 * it would not write itself can be planted. The tests cover text conversion, the 255-character
 * limit, erasing and copying sections, paths with empty parts, a missing store and the window
 * placement.
 */
#include "options/prefer.h"

#include <gtest/gtest.h>

#include <functional>

#include "options/ini_file.h"
#include "settings/encoding.h"
#include "tests/test_support.h"

namespace {

using platform::registry::Hive;
using platform::registry::Key;
using prefer::TPreferences;

// Each test gets a new sandbox and a store that is already open.
class PreferencesTest : public ::testing::Test {
 protected:
  PreferencesTest() {
    prefs.SetApp("Quillomate");
    prefs.SetCompany("Morvane");
    // The names must be set before this call: the setters close the store, and opening needs both.
    // It also creates the application key, which stored() relies on when it uses the opened key
    // without a test.
    prefs.Loaded();
  }
  std::optional<std::string> stored(std::string_view path) {
    return Key::open(Hive::CurrentUser, "SOFTWARE\\Morvane\\Quillomate")->subkeyDefault(path);
  }
  void store(std::string_view path, std::string_view text) {
    Key::create(Hive::CurrentUser, "SOFTWARE\\Morvane\\Quillomate")->setSubkeyDefault(path, text);
  }
  // Declared before prefs, so it is set up first and taken down last, after prefs has closed its
  // store.
  testing_support::Sandbox sandbox;
  TPreferences prefs;
};

TEST_F(PreferencesTest, TextItemsAreSubkeyDefaults) {
  EXPECT_EQ(prefs.ReadString("Preferences", "LastUser", "Default"), "Default");
  prefs.WriteString("Preferences", "LastUser", "Mine");
  // Looks at the raw value: the item is a key named LastUser whose unnamed value holds the text.
  auto v = Key::open(Hive::CurrentUser, "SOFTWARE\\Morvane\\Quillomate\\Preferences\\LastUser")->value("");
  ASSERT_TRUE(v);
  EXPECT_EQ(v->type, platform::registry::ValueType::String);
  EXPECT_EQ(v->data, "Mine");
  EXPECT_EQ(prefs.ReadString("Preferences", "LastUser", "Default"), "Mine");
}

TEST_F(PreferencesTest, IntegersAndBooleansAsText) {
  prefs.WriteBool("S", "On", true);
  prefs.WriteBool("S", "Off", false);
  prefs.WriteInteger("S", "N", -42);
  EXPECT_EQ(stored("S\\On"), "1");
  EXPECT_EQ(stored("S\\Off"), "0");
  EXPECT_EQ(stored("S\\N"), "-42");
  EXPECT_EQ(prefs.ReadInteger("S", "N", 0), -42);
  EXPECT_EQ(prefs.ReadInteger("S", "Missing", 7), 7);

  // Planted directly, since WriteBool stores only "1" or "0"; a 2 reads as true here.
  store("S\\Two", "2");
  EXPECT_TRUE(prefs.ReadBool("S", "Two", false));
  // An empty text is stored, not missing: the string read gives it back instead of "x", and the
  // integer read throws instead of giving 0.
  store("S\\Empty", "");
  EXPECT_EQ(prefs.ReadString("S", "Empty", "x"), "");
  try {
    prefs.ReadInteger("S", "Empty", 0);
    FAIL() << "no conversion error";
  } catch (const settings::ConversionError& e) {
    EXPECT_STREQ(e.what(), "'' is not a valid integer value");
  }
  store("S\\Bad", "12abc");
  EXPECT_THROW(prefs.ReadBool("S", "Bad", false), settings::ConversionError);
}

TEST_F(PreferencesTest, TextOfMoreThan255CharactersReadsAsMissing) {
  // The two lengths sit on either side of the limit, so a shift by one in either direction fails
  // the test.
  store("S\\Fits", std::string(255, 'a'));
  store("S\\Long", std::string(256, 'a'));
  EXPECT_EQ(prefs.ReadString("S", "Fits", "d"), std::string(255, 'a'));
  EXPECT_EQ(prefs.ReadString("S", "Long", "d"), "d");
}

TEST_F(PreferencesTest, ReadSectionListsSubkeys) {
  // The old entry shows that the list is cleared even when the section does not exist.
  std::vector<std::string> names = {"stale"};
  prefs.ReadSection("Settings", names);
  EXPECT_TRUE(names.empty());
  prefs.WriteString("Settings\\Zed", "A", "1");
  // Only Alpha may be listed from this path, as ReadSection goes one level down and no further.
  prefs.WriteString("Settings\\Alpha\\Deep", "A", "1");
  prefs.ReadSection("Settings", names);
  EXPECT_EQ(names, (std::vector<std::string>{"Alpha", "Zed"}));
}

TEST_F(PreferencesTest, EraseSectionTakesTheSubtree) {
  prefs.WriteString("Settings\\Gone\\Constructs\\If", "X", "1");
  prefs.WriteString("Settings\\Kept", "X", "1");
  prefs.EraseSection("Settings\\Gone");
  EXPECT_FALSE(stored("Settings\\Gone"));
  EXPECT_TRUE(stored("Settings\\Kept\\X"));
}

TEST_F(PreferencesTest, EraseSectionOfAnEmptyProfileNameKeepsEveryProfile) {
  prefs.WriteString("Settings\\Kept", "X", "1");
  // The three names have an empty part at the end, as the whole path, and in the middle.
  for (std::string_view section : {"Settings\\", "", "Settings\\\\Kept"}) {
    prefs.EraseSection(section);
    EXPECT_TRUE(stored("Settings\\Kept\\X")) << section;
  }
}

// A copy replaces its target with the source as stored. Onto itself, in any
// letter case, it keeps the section; one section within the other is
// refused with nothing changed.
TEST_F(PreferencesTest, CopySectionOntoItselfKeepsItAndNestedSectionsAreRefused) {
  auto root = *Key::create(Hive::CurrentUser, "SOFTWARE\\Morvane\\Quillomate");
  // Puts both sections back to a known state before each case. A holds a text two levels down and
  // a number under a named value, so a copy has to handle depth and other types; B holds something
  // a copy must remove.
  auto fill = [&] {
    root.deleteSubkey("Settings");
    store("Settings\\A\\General\\Keyword Conversion", "2");
    root.createSubkey("Settings\\A\\Extra")->setDword("n", 7);
    store("Settings\\B\\Stale", "old");
  };
  // Flattens a section to one line for each value, such as "Stale\[] old" for the unnamed value of
  // the key Stale. A missing section gives an empty list.
  auto dump = [&](std::string_view section) {
    std::vector<std::string> out;
    // A std::function, because the lambda has to call itself by name.
    std::function<void(const Key&, const std::string&)> walk = [&](const Key& k, const std::string& at) {
      for (const auto& name : k.valueNames()) out.push_back(at + "[" + name + "] " + k.value(name)->data);
      for (const auto& name : k.subkeyNames()) walk(*k.openSubkey(name), at + name + "\\");
    };
    if (auto k = root.openSubkey(section)) walk(*k, "");
    return out;
  };
  fill();
  const auto a = dump("Settings\\A");
  // Two entries, the text and the number. Without this check, two empty dumps would compare equal
  // later on.
  ASSERT_EQ(a.size(), 2u);

  struct Case {
    std::string_view from, to;
    bool made;
  };
  // In order: the same name, the same name in other case, a target inside the source, a source
  // inside the target, the source's parent as target, and a target with an empty last part.
  for (Case c : {Case{"Settings\\A", "Settings\\A", true}, Case{"Settings\\A", "SETTINGS\\a", true},
                 Case{"Settings\\A", "Settings\\A\\Extra", false}, Case{"settings\\a\\Extra", "Settings\\A", false},
                 Case{"Settings\\A", "Settings", false}, Case{"Settings\\A", "Settings\\", false}}) {
    SCOPED_TRACE(std::string(c.from) + " to " + std::string(c.to));
    fill();
    EXPECT_EQ(prefs.CopySection(c.from, c.to), c.made);
    EXPECT_EQ(dump("Settings\\A"), a);
    EXPECT_EQ(dump("Settings\\B"), std::vector<std::string>{"Stale\\[] old"});
  }

  fill();
  EXPECT_TRUE(prefs.CopySection("Settings\\A", "Settings\\B"));
  EXPECT_EQ(dump("Settings\\B"), a) << "the stale value went";
  EXPECT_TRUE(prefs.CopySection("Settings\\Missing", "Settings\\B"));
  EXPECT_FALSE(root.openSubkey("Settings\\B")) << "a missing source leaves the target missing";
  EXPECT_EQ(dump("Settings\\A"), a);
}

TEST_F(PreferencesTest, APathWithAnEmptyPartIsNotWritten) {
  struct Case {
    std::string_view section, ident;
  };
  // The empty part sits in turn at the end of the section, in the whole section, at the start of
  // the item, in the middle of the section and in the whole item.
  for (Case c : {Case{"Settings\\", "General\\Keyword Conversion"}, Case{"", "LastUser"},
                 Case{"Settings", "\\General"}, Case{"Settings\\\\Default", "A"}, Case{"S", ""}}) {
    prefs.WriteString(c.section, c.ident, "1");
    prefs.WriteInteger(c.section, c.ident, 2);
    prefs.WriteBool(c.section, c.ident, true);
  }
  EXPECT_FALSE(stored("Settings")) << "no key was created";
  EXPECT_FALSE(stored("LastUser"));
  EXPECT_FALSE(stored("S"));
  // The same item with a complete path is written, so the refusals above come from the empty parts
  // and not from a store that is closed.
  prefs.WriteString("Settings\\Default", "General\\Keyword Conversion", "1");
  EXPECT_EQ(stored("Settings\\Default\\General\\Keyword Conversion"), "1");
}

TEST_F(PreferencesTest, WithoutAStoreReadsIgnoreTheirDefaults) {
  // Closes the store, and with an empty name it cannot be opened again. The fallbacks below differ
  // from the expected results to show that they are not used.
  prefs.SetApp("");
  EXPECT_EQ(prefs.ReadString("Preferences", "LastUser", "Default"), "");
  EXPECT_EQ(prefs.ReadInteger("S", "N", 5), 0);
  EXPECT_FALSE(prefs.ReadBool("S", "B", true));
  prefs.WriteString("S", "N", "1");
  EXPECT_FALSE(stored("S\\N"));
  EXPECT_EQ(prefs.GetKeyPath(), "");
}

TEST_F(PreferencesTest, KeyPathAndIniFileName) {
  EXPECT_EQ(prefs.GetKeyPath(), "Software\\Morvane\\Quillomate");
  EXPECT_EQ(prefs.IniFileName(), "zelvorn.ini");
  prefs.SetIniFileName("Morvane");
  EXPECT_EQ(prefs.IniFileName(), "Morvane.ini");
  prefs.SetIniFileName("my.cfg");
  EXPECT_EQ(prefs.IniFileName(), "my.cfg");
}

TEST_F(PreferencesTest, PlacementIsKeptOnlyWhenAsked) {
  options::WindowPlacement p;
  p[options::WindowPlacement::NormPosLeft] = 10;
  p[options::WindowPlacement::NormPosRight] = 300;
  prefs.WindowName = "W";
  // KeepWindowPosition is still false, as prefs was made without an owner form, so nothing may be
  // stored.
  prefs.FormClose(true, [&] { return p; });
  EXPECT_FALSE(stored("Window Placement\\W\\NormPosLeft"));

  prefs.KeepWindowPosition = true;
  int applied = 0;
  prefs.FormShow([&](const options::WindowPlacement&) { ++applied; });
  EXPECT_EQ(applied, 0) << "nothing stored: left 0 is not less than right 0";
  prefs.FormClose(false, [&] { return p; });
  EXPECT_FALSE(stored("Window Placement\\W\\NormPosLeft")) << "a close that neither hides nor frees";
  prefs.FormClose(true, [&] { return p; });
  EXPECT_EQ(stored("Window Placement\\W\\NormPosRight"), "300");
  options::WindowPlacement got;
  // The comma keeps both effects in one statement: the placement is copied out and the call is
  // counted.
  prefs.FormShow([&](const options::WindowPlacement& w) { got = w, ++applied; });
  EXPECT_EQ(applied, 1);
  EXPECT_EQ(got.values, p.values);
  // A placement that cannot be read must throw, which stops the form from closing.
  EXPECT_THROW(prefs.FormClose(true, [] { return std::nullopt; }), options::Abort);
}

TEST(IniStore, SectionsAndItems) {
  testing_support::Sandbox sandbox;
  TPreferences prefs;
  prefs.SetPreference(prefer::TStoragePref::pIniFile);
  // No open call is needed: the setters leave the store closed and the first write opens it with
  // the settings made so far.
  prefs.SetIniFileName("Test");
  prefs.WriteString("Preferences", "LastUser", "Mine");
  prefs.WriteInteger("Preferences", "Count", 3);
  prefs.WriteString("Other", "Bad", "abc");
  // Section and item names are found without regard to case.
  EXPECT_EQ(prefs.ReadString("preferences", "lastuser", "x"), "Mine");
  EXPECT_EQ(prefs.ReadInteger("Preferences", "Count", 0), 3);
  EXPECT_EQ(prefs.ReadInteger("Other", "Bad", 9), 9) << "the INI class gives the default for no integer";
  std::vector<std::string> items;
  prefs.ReadSection("Preferences", items);
  // Items come back in the order they were written, not sorted by name.
  EXPECT_EQ(items, (std::vector<std::string>{"LastUser", "Count"}));
  prefs.EraseSection("Preferences");
  EXPECT_EQ(prefs.ReadString("Preferences", "LastUser", "gone"), "gone");
  EXPECT_EQ(prefs.GetKeyPath(), "");
  // After the erase only the other section is left in the file, and the name has gained ".ini".
  EXPECT_EQ(testing_support::readFile(sandbox.root() + "/config/quillomate/Test.ini"), "[Other]\nBad=abc\n\n");
}

}  // namespace
