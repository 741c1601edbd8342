/*
 * Checks the IDE helpers against a simulated platform: declared version information, created
 * windows and an idehost::Host stand in for the real IDE. The version tests go through
 * versionWith, which sets up one combination of registry key and version blocks and returns what
 * IdeVersion makes of it. Declared blocks, windows and the locale outlive a single call, so the
 * tests that change them put them back. Plain calculations are tested directly with worked values.
 */
#include "expert/ide_utils.h"

#include <gtest/gtest.h>

#include <clocale>

#include "ide/host/host.h"
#include "platform/version_info.h"
#include "platform/windows.h"
#include "tests/test_support.h"

namespace {

namespace vi = platform::version_info;
namespace win = platform::windows;

TEST(IdeUtilsTest, LastDelimiterPos) {
  EXPECT_EQ(expert::LastDelimiterPos("\\", "Software\\Idehost\\4.0"), 17u);
  // Both characters count as delimiters: the last one is the slash at index 5, hence 6.
  EXPECT_EQ(expert::LastDelimiterPos("\\/", "a/b\\c/d"), 6u);
  EXPECT_EQ(expert::LastDelimiterPos("\\", "4.0"), 0u);
  EXPECT_EQ(expert::LastDelimiterPos("\\", ""), 0u);
}

TEST(IdeUtilsTest, EngineBufferSizeExceedsAnyTextByMoreThan10000Bytes) {
  struct Case {
    std::int64_t length;
    std::int32_t size;
  };
  // The pair 1023 and 1024 shows the rounding step: 1023 / 1024 is 0, giving 11 * 1024 = 11264,
  // while 1024 gives 12 * 1024 = 12288. The last length, 2 to the power 40, does not fit the
  // result and is capped.
  for (auto c : {Case{0, 11264}, Case{3000, 13312}, Case{1023, 11264}, Case{1024, 12288},
                 Case{1000000, 1010688}, Case{1500000, 1510400}, Case{std::int64_t(1) << 40, INT32_MAX}})
    EXPECT_EQ(expert::EngineBufferSizeFor(c.length), c.size) << c.length;
}

class IdeVersionTest : public ::testing::Test {
 protected:
  // Without blocks the program has no version information, so the result rests on the base key
  // alone.
  double versionWith(const std::string& baseKey, const vi::Blocks& blocks = {}) {
    std::string program = vi::programPath();
    // The blocks must be declared for the very path that IdeVersion asks about, which is
    // programPath().
    vi::declare(program, blocks);
    idehost::Host host({2, baseKey, {}});
    double v = expert::IdeVersion(host.toolServices());
    // Cleared again so that the next call does not fall back on this call's blocks.
    vi::declare(program, {});
    return v;
  }
  // Builds a translation entry and files each value under the block name derived from the same
  // language and code page. The two must agree, since GetVersionInfoString finds the values only
  // through the translation.
  static vi::Blocks strings(std::map<std::string, std::string> values, unsigned lang = 0x0409, unsigned cp = 0x04E4) {
    char code[9];
    std::snprintf(code, sizeof code, "%04X%04X", lang, cp);
    vi::Blocks blocks{{"\\VarFileInfo\\Translation", vi::translation(lang, cp)}};
    for (const auto& [name, value] : values) blocks[std::string("\\StringFileInfo\\") + code + "\\" + name] = value;
    return blocks;
  }
  testing_support::Sandbox sandbox;
};

TEST_F(IdeVersionTest, FromTheBaseKeysLastPart) {
  EXPECT_EQ(versionWith("Software\\Idehost\\4.0"), 4.0);
  EXPECT_EQ(versionWith("Software\\Idehost\\3.5"), 3.5);
  EXPECT_EQ(versionWith("Software\\Idehost\\ 2.0 "), 2.0);
  // The comma leaves part of the text unread, so the key gives 0, and there are no blocks to fall
  // back on.
  EXPECT_EQ(versionWith("Software\\Idehost\\4,0"), 0);
  EXPECT_EQ(versionWith("Software\\Idehost\\Delphi"), 0);
  EXPECT_EQ(versionWith("4.0"), 0);  // no backslash: no last part
}

TEST_F(IdeVersionTest, WhateverTheUsersDecimalSeparator) {
  // setlocale returns null for a locale that is not installed; the second is tried only if the
  // first is missing.
  if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8") && !std::setlocale(LC_NUMERIC, "fr_FR.UTF-8"))
    GTEST_SKIP() << "no locale with a decimal comma on this machine";
  EXPECT_EQ(versionWith("Software\\Idehost\\4.0"), 4.0);
  // The locale belongs to the whole process. A failed EXPECT_EQ does not leave the test, so this
  // line is still reached.
  std::setlocale(LC_NUMERIC, "C");
}

TEST_F(IdeVersionTest, FromTheProgramsVersionInformation) {
  EXPECT_EQ(versionWith("Software\\Idehost\\Delphi", strings({{"ProductVersion", "4.0.5.104"}})), 4);
  // "four" is no number, so ProductVersion gives 0 and FileVersion decides.
  EXPECT_EQ(versionWith("Software\\Idehost\\Delphi",
                        strings({{"ProductVersion", "four.0"}, {"FileVersion", "3.0.0.1"}})),
            3);
  // Without a dot the text has no major part, and no FileVersion is declared to take over.
  EXPECT_EQ(versionWith("Software\\Idehost\\Delphi", strings({{"ProductVersion", "4"}})), 0);
  // The first translation names the block.
  EXPECT_EQ(versionWith("Software\\Idehost\\Delphi", strings({{"ProductVersion", "2.01"}}, 0x0407, 0x04B0)), 2);
}

TEST_F(IdeVersionTest, VersionInfoStringNeedsATranslation) {
  std::string program = vi::programPath();
  // A translation needs four bytes. With three, the lookup ends before the value is asked for,
  // although it is there.
  vi::declare(program, {{"\\VarFileInfo\\Translation", std::string("\x09\x04\xE4", 3)},
                        {"\\StringFileInfo\\040904E4\\ProductVersion", "4.0"}});
  EXPECT_EQ(expert::GetVersionInfoString(program, "ProductVersion"), "");
  vi::declare(program, strings({{"ProductVersion", "4.0"}, {"Empty", ""}}));
  EXPECT_EQ(expert::GetVersionInfoString(program, "ProductVersion"), "4.0");
  // A value that is present but empty looks the same to the caller as a missing one.
  EXPECT_EQ(expert::GetVersionInfoString(program, "Empty"), "");
  EXPECT_EQ(expert::GetVersionInfoString("", "ProductVersion"), "");
  vi::declare(program, {});
}

TEST(IdeUtilsTest, ReadOnlyIsWhatTheEditorsStatusBarSays) {
  // Makes an editor window with a status bar as its child, the structure IsReadOnly walks through.
  auto editor = [](const std::string& caption, std::vector<std::string> panels) {
    auto form = win::createWindow("TEditWindow", caption);
    win::setPanels(win::createWindow("TStatusBar", "", form), std::move(panels));
    return form;
  };
  auto a = editor("/src/Unit1.pas", {"1: 1", "", "Read only"});
  auto b = editor("/src/Unit2.pas", {"1: 1", "", "Insert"});
  // The words stand in the second panel here, and only the third is looked at.
  auto c = editor("/src/Unit3.pas", {"1: 1", "Read only"});
  auto other = win::createWindow("TForm", "/src/Unit4.pas");
  win::setPanels(win::createWindow("TStatusBar", "", other), {"", "", "Read only"});

  EXPECT_TRUE(expert::IsReadOnly("/src/Unit1.pas"));
  // Another file of the same name is another editor.
  EXPECT_FALSE(expert::IsReadOnly("/elsewhere/Unit1.pas"));
  // The caption is compared with regard to case, unlike the ".dfm" ending of a form file.
  EXPECT_FALSE(expert::IsReadOnly("/src/UNIT1.PAS"));
  EXPECT_FALSE(expert::IsReadOnly("/src/Unit2.pas"));
  EXPECT_FALSE(expert::IsReadOnly("/src/Unit3.pas"));  // no third panel
  EXPECT_FALSE(expert::IsReadOnly("/src/Unit4.pas"));  // not an editor
  EXPECT_FALSE(expert::IsReadOnly(""));
  // A writable editor of the same name opened later changes nothing.
  auto a2 = editor("/other/Unit1.pas", {"", "", "Insert"});
  EXPECT_TRUE(expert::IsReadOnly("/src/Unit1.pas"));
  EXPECT_FALSE(expert::IsReadOnly("/other/Unit1.pas"));
  // IsReadOnly goes through all top-level windows, so any left behind could be found by a later
  // test.
  for (auto w : {a, b, c, other, a2}) win::destroyWindow(w);
}

TEST(IdeUtilsTest, AFormFileLeadsToItsUnit) {
  testing_support::Sandbox sandbox;
  idehost::Host host({2, {}, {}});
  std::string dir = sandbox.root();
  // The ending is in capitals to show that it is recognised in any case, while the new one is
  // always "pas".
  testing_support::writeFile(dir + "/Main.DFM", "object");
  ASSERT_TRUE(host.openFile(dir + "/Main.DFM"));
  EXPECT_EQ(expert::CurrentModuleName(host.toolServices()), dir + "/Main.pas");
  EXPECT_EQ(expert::CurrentModule(host.toolServices()), nullptr);  // that unit is not open
  testing_support::writeFile(dir + "/x.pas", "unit x;");
  ASSERT_TRUE(host.openFile(dir + "/x.pas"));
  EXPECT_EQ(expert::CurrentModuleName(host.toolServices()), dir + "/x.pas");
  // The Ref releases the module when the test ends; the check after it guards the call through it.
  ide::Ref<ide::Module> module(expert::CurrentModule(host.toolServices()));
  ASSERT_TRUE(module);
  ide::Ref<ide::Editor> editor(module->GetEditorInterface());
  // "unit x;" has seven characters.
  EXPECT_EQ(expert::EditorTextLength(editor.get()), 7);
}

}  // namespace
