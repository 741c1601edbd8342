#include "options/dialog_logic.h"

#include <gtest/gtest.h>

#include "options/test_helpers.h"
#include "settings/encoding.h"
#include "tests/test_support.h"

namespace {

using options::testing::Boxes;

using options::OptionsDialog;
using options::testing::FakeControls;
using platform::registry::Hive;
using platform::registry::Key;


class DialogTest : public ::testing::Test {
 protected:
  Key root() { return *Key::create(Hive::CurrentUser, "SOFTWARE\\Morvane\\Quillomate"); }
  std::optional<std::string> lastUser() { return root().subkeyDefault("Preferences\\LastUser"); }
  void profile(std::string_view name, std::string_view value = "3") {
    root().setSubkeyDefault("Settings\\" + std::string(name) + "\\General\\Keyword Conversion", value);
  }
  std::unique_ptr<OptionsDialog> start() {
    auto d = std::make_unique<OptionsDialog>(controls);
    d->FormCreate([this] { ++pagesShown; });
    return d;
  }
  void choose(OptionsDialog& d, std::string_view name) {
    for (std::size_t i = 0; i < d.settingsCmbo.items.size(); ++i)
      if (d.settingsCmbo.items[i] == name) d.settingsCmbo.select(static_cast<int>(i));
    d.settingsCmboCloseUp();
  }

  testing_support::Sandbox sandbox;
  FakeControls controls;
  int pagesShown = 0;
};

TEST(CategoryTree, NumberedThenPruned) {
  auto nodes = options::categoryTree();
  ASSERT_EQ(nodes.size(), 22u);
  std::vector<std::pair<std::string, int>> seen;
  for (const auto& n : nodes) seen.emplace_back(n.text, n.page);
  EXPECT_EQ(seen, (std::vector<std::pair<std::string, int>>{
                      {"General", 0},     {"IDE Options", 1},  {"Constructs", 3},      {"Assignments", 4},
                      {"Begin", 5},       {"If", 6},           {"Else", 7},            {"While", 8},
                      {"Case", 9},        {"Constants", 10},   {"Else", 11},           {"For", 13},
                      {"Repeat", 14},     {"With", 15},        {"Segments", 20},       {"Uses", 22},
                      {"Variables/Types", 26}, {"Type", 27},   {"Var", 28},            {"Record", 29},
                      {"Class", 30},      {"Const", 33}}));
  EXPECT_EQ(nodes[6].parent, 5) << "the if statement's Else";
  EXPECT_EQ(nodes[10].parent, 8) << "the case statement's Else";
  EXPECT_EQ(nodes[2].parent, -1);
  EXPECT_EQ(options::pageCaption(3), "Constructs");
  EXPECT_EQ(options::pageCaption(10), "Construct-Case-Constants");
}

TEST_F(DialogTest, FirstStartOnAnEmptyRegistry) {
  auto d = start();
  EXPECT_EQ(d->settingsCmbo.items, std::vector<std::string>{"Default"});
  EXPECT_EQ(d->settingsCmbo.itemIndex, 0);
  EXPECT_EQ(d->currentProfile(), "Default");
  EXPECT_EQ(pagesShown, 1);
  EXPECT_TRUE(controls.checks["VarLineUpColonsCheckBox"]);
  EXPECT_EQ(controls.texts["IDERavaradeShortCut"], "Ctrl+Alt+B");
  EXPECT_EQ(controls.texts["IDEOptionShortCut"], "Ctrl+Alt+O");
  EXPECT_EQ(controls.texts["IDEBugShortCut"], "Ctrl+Alt+G");
  EXPECT_EQ(controls.texts["IDEEnhancementShortCut"], "Ctrl+Alt+E");
  EXPECT_TRUE(controls.checks["IDEAllowUndoCheckBox"]);
  EXPECT_EQ(controls.indexes["IDEMailIntegrationCombo"], 0);
  EXPECT_TRUE(root().subkeyNames().empty()) << "nothing but the root is written";
  EXPECT_FALSE(lastUser());
}

TEST_F(DialogTest, ProfilesListedSortedWithoutCase) {
  profile("zeta");
  profile("Alpha");
  profile("beta");
  auto d = start();
  EXPECT_EQ(d->settingsCmbo.items, (std::vector<std::string>{"Alpha", "beta", "zeta"}));
  EXPECT_EQ(d->currentProfile(), "Default");
  EXPECT_EQ(d->settingsCmbo.itemIndex, 0) << "Default is not listed";
}

TEST_F(DialogTest, LastUserNotListed) {
  profile("A", "1");
  root().setSubkeyDefault("Preferences\\LastUser", "Ghost");
  root().setSubkeyDefault("Settings\\Ghost\\General\\Keyword Conversion", "2");
  root().deleteSubkey("Settings\\Ghost");
  auto d = start();
  EXPECT_EQ(d->settingsCmbo.text, "A");
  EXPECT_EQ(controls.indexes["KeywordConversionBox"], 0) << "Ghost's values: the dialog defaults";
  controls.indexes["KeywordConversionBox"] = 3;
  d->ApplyButtonClick();
  EXPECT_EQ(root().subkeyDefault("Settings\\Ghost\\General\\Keyword Conversion"), "3");
  EXPECT_EQ(lastUser(), "Ghost") << "Apply leaves LastUser alone";
}

TEST_F(DialogTest, ApplyWritesProfileAndIdeOptions) {
  auto d = start();
  controls.texts["IDEBugShortCut"] = "Shift+Ctrl+F";
  controls.checks["IDEAllowUndoCheckBox"] = false;
  controls.indexes["IDEMailIntegrationCombo"] = 2;
  d->ApplyButtonClick();
  auto options = root().openSubkey("Options");
  ASSERT_TRUE(options);
  EXPECT_EQ(options->string("BugShortCut"), "Shift+Ctrl+F");
  EXPECT_EQ(options->string("RavaradeShortCut"), "Ctrl+Alt+B");
  EXPECT_EQ(options->dword("UndoAfterRavarade"), 0u);
  EXPECT_EQ(options->dword("Bug-Enh Report Mail Integration"), 2u);
  EXPECT_EQ(root().subkeyDefault("Settings\\Default\\VarTypes\\VarSection\\Line Up Colons"), "1");
  EXPECT_FALSE(lastUser());
}

TEST_F(DialogTest, ExitRecordsOnlyTheProfileName) {
  profile("Mine");
  auto d = start();
  choose(*d, "Mine");
  controls.indexes["KeywordConversionBox"] = 1;
  d->OkButtonClick();
  EXPECT_EQ(lastUser(), "Mine");
  EXPECT_EQ(root().subkeyDefault("Settings\\Mine\\General\\Keyword Conversion"), "3");
}

TEST_F(DialogTest, SwitchReloadsAndDiscardsEdits) {
  profile("Mine", "2");
  profile("Default");
  auto d = start();
  choose(*d, "Mine");
  EXPECT_EQ(lastUser(), "Mine");
  EXPECT_TRUE(d->DeleteButtonEnabled);
  controls.indexes["KeywordConversionBox"] = 0;
  choose(*d, "Mine");
  EXPECT_EQ(controls.indexes["KeywordConversionBox"], 2);
  choose(*d, "Default");
  EXPECT_FALSE(d->DeleteButtonEnabled);
}

TEST_F(DialogTest, SaveAsAnExistingNameInOtherCase) {
  profile("Default", "1");
  auto d = start();
  controls.indexes["KeywordConversionBox"] = 2;
  d->SaveAs("default");
  EXPECT_EQ(d->settingsCmbo.items, std::vector<std::string>{"Default"});
  EXPECT_EQ(d->currentProfile(), "Default");
  EXPECT_EQ(root().subkeyDefault("Settings\\Default\\General\\Keyword Conversion"), "2");
  EXPECT_EQ(lastUser(), "Default");
}

TEST_F(DialogTest, SaveAsANewName) {
  auto d = start();
  controls.indexes["KeywordConversionBox"] = 3;
  d->SaveAs("New one");
  EXPECT_EQ(d->settingsCmbo.items, (std::vector<std::string>{"Default", "New one"}));
  EXPECT_EQ(d->settingsCmbo.itemIndex, 1);
  EXPECT_EQ(root().subkeyDefault("Settings\\New one\\General\\Keyword Conversion"), "3");
  EXPECT_EQ(lastUser(), "New one");
  EXPECT_EQ(controls.indexes["KeywordConversionBox"], 3);
}

TEST_F(DialogTest, DeleteDefaultIsRefused) {
  Boxes boxes;
  auto d = start();
  d->DeleteButtonClick();
  EXPECT_EQ(boxes.texts, std::vector<std::string>{"Cannot delete the Default Settings"});
}

TEST_F(DialogTest, DeleteAnsweredNo) {
  profile("A");
  profile("Default");
  Boxes boxes(platform::IDNO);
  auto d = start();
  choose(*d, "A");
  d->DeleteButtonClick();
  EXPECT_EQ(boxes.texts, std::vector<std::string>{"Delete Profile - A"});
  EXPECT_TRUE(root().openSubkey("Settings\\A"));
  EXPECT_EQ(d->settingsCmbo.items.size(), 2u);
}

TEST_F(DialogTest, DeleteChoosesANeighbour) {
  struct Case {
    std::vector<std::string> profiles;
    std::string deleted, chosen;
  };
  for (const Case& c : {Case{{"A", "Default", "Z"}, "A", "Default"}, Case{{"Default", "K", "Z"}, "Z", "K"},
                        Case{{"Default", "K", "Z"}, "K", "Default"}}) {
    SCOPED_TRACE(c.deleted);
    root().deleteSubkey("Settings");
    for (const auto& p : c.profiles) profile(p);
    Boxes boxes;
    auto d = start();
    choose(*d, c.deleted);
    d->DeleteButtonClick();
    EXPECT_FALSE(root().openSubkey("Settings\\" + c.deleted));
    EXPECT_EQ(d->settingsCmbo.text, c.chosen);
    EXPECT_EQ(d->currentProfile(), c.chosen);
    EXPECT_EQ(lastUser(), c.chosen);
  }
}

TEST_F(DialogTest, DeletingTheOnlyProfileLeavesItsName) {
  profile("Only", "2");
  Boxes boxes;
  auto d = start();
  choose(*d, "Only");
  d->DeleteButtonClick();
  EXPECT_TRUE(d->settingsCmbo.items.empty());
  EXPECT_EQ(d->settingsCmbo.itemIndex, -1);
  EXPECT_EQ(d->settingsCmbo.text, "Only");
  EXPECT_EQ(d->currentProfile(), "Only");
  EXPECT_EQ(controls.indexes["KeywordConversionBox"], 0) << "the dialog defaults";
  EXPECT_TRUE(d->DeleteButtonEnabled);
  EXPECT_FALSE(root().openSubkey("Settings\\Only"));
}

TEST_F(DialogTest, ABadValueStopsTheStart) {
  root().setSubkeyDefault("Settings\\Default\\General\\Indent Chars/Indent", "abc");
  OptionsDialog d(controls);
  EXPECT_THROW(d.FormCreate([this] { ++pagesShown; }), settings::ConversionError);
  EXPECT_EQ(pagesShown, 0);
  EXPECT_EQ(d.settingsCmbo.items, std::vector<std::string>{"Default"}) << "set before the failure";
  EXPECT_TRUE(controls.texts.empty()) << "the IDE options were not read";
}

TEST(ProfileNames, WhatSaveAsAccepts) {
  EXPECT_TRUE(options::profileNameAcceptable("My Profile"));
  EXPECT_TRUE(options::profileNameAcceptable(std::string(190, 'n')));
  EXPECT_FALSE(options::profileNameAcceptable(std::string(191, 'n')));
  EXPECT_FALSE(options::profileNameAcceptable(""));
  EXPECT_FALSE(options::profileNameAcceptable("A\\B"));
}

TEST(ShortcutCapture, KeysWithTheirShiftState) {
  EXPECT_EQ(options::shortcutCapture('B', false, true, true), "Ctrl+Alt+B");
  EXPECT_EQ(options::shortcutCapture(0x70, true, false, false), "Shift+F1");
  EXPECT_EQ(options::shortcutCapture('Q', false, false, false), "Q");
  for (unsigned modifier : {16u, 17u, 18u}) EXPECT_FALSE(options::shortcutCapture(modifier, true, true, true));
}

}  // namespace
