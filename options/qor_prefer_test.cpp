/*
 * Checks the named-value preferences, the window placement kept with them, and the export of a
 * registry subtree as text. The preference tests write through TQorPreferences and mostly look at
 * the result through a separately opened Key, so a mistake shared by its reads and writes would
 * still show. The export tests build a small tree, export it to the sandbox's temporary directory
 * and compare the file byte for byte.
 */
#include "options/qor_prefer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/test_support.h"

namespace {

using options::RegistryError;
using platform::registry::Hive;
using platform::registry::Key;
using qorprefer::TQorPreferences;

class QorPreferencesTest : public ::testing::Test {
 protected:
  QorPreferencesTest() {
    prefs.SetApp("Quillomate");
    prefs.SetCompany("Morvane");
    // Comes last because it opens the base key from the names set above; a later SetCompany()
    // would not move it.
    prefs.Loaded();
  }
  // Opens without creating, so an empty result proves that a key is missing.
  std::optional<Key> key(std::string_view path) { return Key::open(Hive::CurrentUser, path); }
  testing_support::Sandbox sandbox;
  TQorPreferences prefs;
};

TEST_F(QorPreferencesTest, LoadingCreatesTheBaseKey) { EXPECT_TRUE(key("SOFTWARE\\Morvane\\Quillomate")); }

TEST_F(QorPreferencesTest, NamedValuesWithDefaults) {
  // The key does not exist yet, so the answer is the fallback.
  EXPECT_TRUE(prefs.ReadBool("Options", "UndoAfterRavarade", true));
  EXPECT_FALSE(key("SOFTWARE\\Morvane\\Quillomate\\Options")) << "a read creates nothing";
  prefs.WriteBool("Options", "UndoAfterRavarade", false);
  auto options = key("SOFTWARE\\Morvane\\Quillomate\\Options");
  ASSERT_TRUE(options);
  EXPECT_EQ(options->dword("UndoAfterRavarade"), 0u);
  // The fallback is the opposite of the stored value, so false can only come from the store.
  EXPECT_FALSE(prefs.ReadBool("Options", "UndoAfterRavarade", true));

  prefs.WriteString("Options", "BugShortCut", "Ctrl+F1");
  prefs.WriteInteger("Options", "Bug-Enh Report Mail Integration", 2);
  // The Key opened before these writes sees them, so it does not need to be opened again.
  EXPECT_EQ(options->string("BugShortCut"), "Ctrl+F1");
  EXPECT_EQ(prefs.ReadString("Options", "BugShortCut", "x"), "Ctrl+F1");
  EXPECT_EQ(prefs.ReadInteger("Options", "Bug-Enh Report Mail Integration", 0), 2);
  EXPECT_EQ(prefs.ReadString("Options", "Missing", "x"), "x");
}

TEST_F(QorPreferencesTest, AValueOfAnotherTypeIsAnError) {
  prefs.WriteString("Options", "Text", "1");
  prefs.WriteInteger("Options", "Number", 1);
  // Caught by hand because the text matters here: it must name the value. The checks after it need
  // only the type.
  try {
    prefs.ReadInteger("Options", "Text", 0);
    FAIL();
  } catch (const RegistryError& e) {
    EXPECT_STREQ(e.what(), "Invalid data type for 'Text'");
  }
  EXPECT_THROW(prefs.ReadBool("Options", "Text", false), RegistryError);
  // The mismatch counts in both directions: an integer is not turned into text either.
  EXPECT_THROW(prefs.ReadString("Options", "Number", ""), RegistryError);
  // The failed access leaves the base key current.
  prefs.WriteInteger("Options", "After", 3);
  EXPECT_EQ(prefs.Registry().CurrentPath(), "SOFTWARE\\Morvane\\Quillomate");
}

TEST_F(QorPreferencesTest, AppAssignedAfterLoadingReopensTheBaseKey) {
  // The fixture has already opened the base key for the first app, so this call must close it and
  // open the one for the new name.
  prefs.SetApp("Other");
  prefs.WriteInteger("Options", "N", 1);
  EXPECT_TRUE(key("SOFTWARE\\Morvane\\Other\\Options"));
}

TEST(QorPreferences, BaseKeyWithoutCompanyOrApp) {
  testing_support::Sandbox sandbox;
  TQorPreferences noCompany;
  // Clears the company that the constructor sets. The app is then ignored, and the value lands
  // directly below SOFTWARE.
  noCompany.SetCompany("");
  noCompany.SetApp("Quillomate");
  noCompany.Loaded();
  noCompany.WriteInteger("K", "N", 1);
  EXPECT_TRUE(Key::open(Hive::CurrentUser, "SOFTWARE\\K"));
  TQorPreferences noApp;
  noApp.SetCompany("Morvane");
  noApp.Loaded();
  noApp.WriteInteger("K", "N", 1);
  EXPECT_TRUE(Key::open(Hive::CurrentUser, "SOFTWARE\\Morvane\\K"));
}

TEST(QorPreferences, NoRootKeyMeansWritesFail) {
  testing_support::Sandbox sandbox;
  TQorPreferences prefs;
  prefs.SetApp("Quillomate");
  // Must be set before Loaded(), which reads it. The base key then fails to open without an
  // exception, reads give their fallback, and the first write reports the failure.
  prefs.RegistryKey = prefer::TRegistryKey::pUSERS;
  prefs.Loaded();
  EXPECT_EQ(prefs.ReadInteger("Options", "N", 4), 4);
  try {
    prefs.WriteInteger("Options", "N", 1);
    FAIL();
  } catch (const RegistryError& e) {
    EXPECT_STREQ(e.what(), "Failed to create key Options");
  }
}

TEST_F(QorPreferencesTest, Placement) {
  prefs.WindowName = "MainWindow";
  options::WindowPlacement p;
  // Fills the ten values with -20, -10 and so on up to 70, so each differs and a swapped pair
  // would show. Flags gets the first and NormPosBottom the last.
  for (int i = 0; i < 10; ++i) p.values[static_cast<std::size_t>(i)] = i * 10 - 20;
  p[options::WindowPlacement::NormPosLeft] = 100;
  // Equal left and right edges make the stored placement unusable, so the first FormShow() must
  // not apply it.
  p[options::WindowPlacement::NormPosRight] = 100;
  prefs.KeepWindowPosition = true;
  prefs.FormClose(true, [&] { return p; });
  auto placement = key("SOFTWARE\\Morvane\\Quillomate\\Window Placement\\MainWindow");
  ASSERT_TRUE(placement);
  // Registry integers are unsigned, so -20 is stored as 4294967276 and must come back negative.
  EXPECT_EQ(placement->dword("Flags"), static_cast<std::uint32_t>(-20));
  EXPECT_EQ(placement->dword("NormPosBottom"), 70u);
  int applied = 0;
  prefs.FormShow([&](const options::WindowPlacement&) { ++applied; });
  EXPECT_EQ(applied, 0) << "left 100 is not less than right 100";
  // One more unit makes left less than right. The second close overwrites the stored values, and
  // the placement is now applied.
  p[options::WindowPlacement::NormPosRight] = 101;
  prefs.FormClose(true, [&] { return p; });
  options::WindowPlacement got;
  prefs.FormShow([&](const options::WindowPlacement& w) { got = w, ++applied; });
  EXPECT_EQ(applied, 1);
  EXPECT_EQ(got.values, p.values);
}

TEST_F(QorPreferencesTest, APlacementValueThatCannotBeReadIsSaidWithItsKeyAndNothingIsApplied) {
  prefs.WindowName = "MainWindow";
  prefs.KeepWindowPosition = true;
  prefs.FormClose(true, [] {
    options::WindowPlacement p;
    // Greater than the 10 stored as text below, so the comparison of left and right is not what
    // keeps the placement from being applied.
    p[options::WindowPlacement::NormPosRight] = 500;
    return p;
  });
  auto placement = key("SOFTWARE\\Morvane\\Quillomate\\Window Placement\\MainWindow");
  // Two kinds of unreadable value: an integer with two bytes instead of four, and a text that
  // looks like a number. Both must give the same message.
  for (auto value : {platform::registry::Value{platform::registry::ValueType::Dword, std::string("\x01\x02", 2)},
                     platform::registry::Value{platform::registry::ValueType::String, "10"}}) {
    placement->setValue("NormPosLeft", value);
    int applied = 0;
    try {
      prefs.FormShow([&](const options::WindowPlacement&) { ++applied; });
      // Records the failure without leaving the test, so the second value is still tried.
      ADD_FAILURE() << "no message";
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()),
                "The stored window position cannot be read: Invalid data type for 'NormPosLeft' in "
                "HKEY_CURRENT_USER\\SOFTWARE\\Morvane\\Quillomate\\Window Placement\\MainWindow of the settings "
                "database " + platform::registry::databasePath() + ". The window opens at its default position.");
    }
    EXPECT_EQ(applied, 0);
  }
}

// --- export ------------------------------------------------------------------

class ExportTest : public ::testing::Test {
 protected:
  Key root() { return *Key::create(Hive::CurrentUser, "Software\\Test"); }
  std::string exported(std::string_view path = "Software\\Test\\P") {
    // Only the bare file name is passed; the file is expected in the sandbox's temporary
    // directory.
    EXPECT_TRUE(options::ExportRegistryKey(registry, path, "debug.reg"));
    return testing_support::readFile(sandbox.tempDir() + "debug.reg");
  }
  testing_support::Sandbox sandbox;
  options::TQorRegistry registry;
};

TEST_F(ExportTest, KeyWithOneSubkeyValue) {
  // P holds no value of its own but still gets its header line. Each header follows an empty line,
  // and lines end in CR LF.
  root().createSubkey("P")->setSubkeyDefault("Sub", "1");
  EXPECT_EQ(exported(),
            "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Test\\P]\r\n"
            "\r\n[HKEY_CURRENT_USER\\Software\\Test\\P\\Sub]\r\n@=\"1\"\r\n");
}

TEST_F(ExportTest, OnlyNonEmptyTextValuesEscaped) {
  // The unnamed value is written as @, and backslashes and quotes are escaped in names as well as
  // in data. The empty text, the integer and the binary value must leave no line.
  auto p = *root().createSubkey("P");
  p.setString("", "C:\\dir \"x\"");
  p.setString("Named \"v\"", "a\\b");
  p.setString("Empty", "");
  p.setDword("Number", 5);
  p.setValue("Bin", {platform::registry::ValueType::Binary, "ab"});
  // The length 8 is given because a plain literal would end at the zero byte. The export keeps
  // only the part before it.
  p.setString("Zero", std::string("cut\0here", 8));
  EXPECT_EQ(exported(),
            "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Test\\P]\r\n"
            "@=\"C:\\\\dir \\\"x\\\"\"\r\n"
            "\"Named \\\"v\\\"\"=\"a\\\\b\"\r\n"
            "\"Zero\"=\"cut\"\r\n");
}

TEST_F(ExportTest, SubtreeDepthFirst) {
  auto p = *root().createSubkey("P");
  // Creates A on the way to Deep. A has no value but is listed, and its whole subtree comes before
  // B.
  p.setSubkeyDefault("A\\Deep", "d");
  p.setSubkeyDefault("B", "b");
  EXPECT_EQ(exported(),
            "REGEDIT4\r\n"
            "\r\n[HKEY_CURRENT_USER\\Software\\Test\\P]\r\n"
            "\r\n[HKEY_CURRENT_USER\\Software\\Test\\P\\A]\r\n"
            "\r\n[HKEY_CURRENT_USER\\Software\\Test\\P\\A\\Deep]\r\n@=\"d\"\r\n"
            "\r\n[HKEY_CURRENT_USER\\Software\\Test\\P\\B]\r\n@=\"b\"\r\n");
}

TEST_F(ExportTest, MissingKeyWritesNoFile) {
  // The old content must survive, so a missing key has to be noticed before the file is touched.
  testing_support::writeFile(sandbox.tempDir() + "debug.reg", "earlier");
  // With Software current, a path taken relative to it would point to Software\Software\Test.
  registry.OpenKey("Software", true);  // resolved from the root whatever is open
  EXPECT_FALSE(options::ExportRegistryKey(registry, "Software\\Test\\Nothing", "debug.reg"));
  EXPECT_EQ(testing_support::readFile(sandbox.tempDir() + "debug.reg"), "earlier");
}

TEST_F(ExportTest, FileIsPrivateAndNoLinkIsFollowed) {
  root().createSubkey("P");
  // Run only to create the file, whose permissions are read next: read and write for the owner and
  // nothing for others.
  exported();
  struct stat st {};
  const std::string path = sandbox.tempDir() + "debug.reg";
  ASSERT_EQ(::lstat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // A link in its place is neither followed nor removed: the export fails
  // and says why.
  ::unlink(path.c_str());
  std::string victim = sandbox.root() + "/victim";
  testing_support::writeFile(victim, "mine");
  ASSERT_EQ(::symlink(victim.c_str(), path.c_str()), 0);
  try {
    options::ExportRegistryKey(registry, "Software\\Test\\P", "debug.reg");
    ADD_FAILURE() << "exported through a link";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "Cannot create file " + path + ": it is a symbolic link");
  }
  EXPECT_EQ(testing_support::readFile(victim), "mine");
  // lstat looks at the link itself, where stat would report on the file it points to. This proves
  // that the link is still in place.
  ASSERT_EQ(::lstat(path.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
}

}  // namespace
