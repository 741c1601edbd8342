/*
 * Runs the options dialog's logic with fake controls in place of widgets and compares lists,
 * control values, message boxes and stored values with what is expected. A typical test plants
 * values below one root key, starts a dialog, changes the fake controls or calls an action, then
 * reads the store and the controls back. The fixture owns the controls and its dialogs all fill
 * that same object, so tests that loop over cases clear it between starts. Boxes must be captured
 * before the dialog starts, because loading a profile can already show one. The category tree, the
 * profile name rule and shortcut capture are tested without a dialog.
 */
#include "options/dialog_logic.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <set>

#include "options/test_helpers.h"
#include "settings/encoding.h"
#include "settings/option_table.h"
#include "tests/test_support.h"

namespace {

using options::testing::Boxes;

using options::OptionsDialog;
using options::testing::FakeControls;
using platform::registry::Hive;
using platform::registry::Key;


// Shared ground for the dialog tests: helpers that plant and read the store, and the controls that
// a dialog works on. The dialog keeps a reference to the controls, so a dialog made in a test body
// is gone before the fixture's members are destroyed.
class DialogTest : public ::testing::Test {
 protected:
  // Creates the key when it is absent, so calling this is itself a write. A check that nothing was
  // stored can therefore look only at what lies below the root, or compare dumps taken after the
  // root exists.
  Key root() { return *Key::create(Hive::CurrentUser, "SOFTWARE\\Morvane\\Quillomate"); }
  // Empty when the LastUser key has no default value, which the tests keep apart from a stored
  // empty text: the two are different starting states.
  std::optional<std::string> lastUser() { return root().subkeyDefault("Preferences\\LastUser"); }
  // Stores one value, which is enough for the profile to be listed, as profiles are the subkeys of
  // Settings. The other values stay absent, so the dialog shows the engine defaults for them. The
  // default of 3 differs from 0, the index shown for a profile without this value.
  void profile(std::string_view name, std::string_view value = "3") {
    root().setSubkeyDefault("Settings\\" + std::string(name) + "\\General\\Keyword Conversion", value);
  }
  // Leaves the controls as they are, so what an earlier dialog put there is still present until
  // the load overwrites it. Profile messages appear during FormCreate, hence a Boxes object has to
  // exist before this is called.
  std::unique_ptr<OptionsDialog> start() {
    auto d = std::make_unique<OptionsDialog>(controls);
    d->FormCreate([this] { ++pagesShown; });
    return d;
  }
  // A start with controls not yet filled; `said`: its boxes, a line each.
  std::unique_ptr<OptionsDialog> startAfresh(std::string& said) {
    // Created before the start so that it catches the boxes of the load. It ends with this
    // function, so boxes that later actions show are not added to `said`.
    Boxes boxes;
    controls = {};
    auto d = start();
    for (const auto& t : boxes.texts) said += t + "\n";
    return d;
  }
  // Goes by position in the list, as a click in the window would, because settingsCmboChange takes
  // an index. The result is the action's own: empty when the choice was stored, otherwise the
  // reason why it was not.
  std::string choose(OptionsDialog& d, std::string_view name) {
    const auto& items = d.settingsCmbo.items;
    auto at = std::find(items.begin(), items.end(), name);
    EXPECT_NE(at, items.end()) << name;
    return d.settingsCmboChange(static_cast<int>(at - items.begin()));
  }

  // Declared first, so it is set up before the other members and torn down after them.
  testing_support::Sandbox sandbox;
  FakeControls controls;
  int pagesShown = 0;
};

// A page number is the node's place in the full tree, so pruning leaves gaps: 2, 12 and 16 to 19,
// for instance, do not occur. Of 34 pages, 12 have no node, which leaves 22.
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
  // The parent is an index into the pruned list, not a page number: index 5 is "If", whose page is
  // 6, and index 8 is "Case", whose page is 9. Both children have the text "Else", so the parent
  // is what tells them apart.
  EXPECT_EQ(nodes[6].parent, 5) << "the if statement's Else";
  EXPECT_EQ(nodes[10].parent, 8) << "the case statement's Else";
  EXPECT_EQ(nodes[2].parent, -1);
  EXPECT_EQ(options::pageCaption(3), "Constructs");
  EXPECT_EQ(options::pageCaption(10), "Construct-Case-Constants");
}

// With no LastUser and no profiles the dialog still needs something current, so "Default" is
// listed and chosen although it has no key. The shortcuts, the undo box and the mail list show
// their defaults for the same reason: there is no Options key to read.
TEST_F(DialogTest, FirstStartOnAnEmptyRegistry) {
  auto d = start();
  EXPECT_EQ(d->settingsCmbo.items, std::vector<std::string>{"Default"});
  EXPECT_EQ(d->settingsCmbo.itemIndex, 0);
  EXPECT_EQ(d->currentProfile(), "Default");
  EXPECT_EQ(pagesShown, 1);
  EXPECT_FALSE(controls.checks["VarLineUpColonsCheckBox"]) << "as the engine formats";
  EXPECT_EQ(controls.texts["IDERavaradeShortCut"], "Ctrl+Alt+B");
  EXPECT_EQ(controls.texts["IDEOptionShortCut"], "Ctrl+Alt+O");
  EXPECT_EQ(controls.texts["IDEBugShortCut"], "Ctrl+Alt+G");
  EXPECT_EQ(controls.texts["IDEEnhancementShortCut"], "Ctrl+Alt+E");
  EXPECT_TRUE(controls.checks["IDEAllowUndoCheckBox"]);
  EXPECT_EQ(controls.indexes["IDEMailIntegrationCombo"], 0);
  // The call to root() creates the root key if need be, so the test looks at its subkeys. Showing
  // defaults must not store them, and neither Settings, Options nor Preferences may appear.
  EXPECT_TRUE(root().subkeyNames().empty()) << "nothing but the root is written";
  EXPECT_FALSE(lastUser());
}

// Comparing bytes would put capitals first and give Alpha, Default, beta, zeta. Ignoring case puts
// beta before Default, which is the order checked here.
TEST_F(DialogTest, ProfilesListedSortedWithoutCase) {
  profile("zeta");
  profile("Alpha");
  profile("beta");
  auto d = start();
  EXPECT_EQ(d->settingsCmbo.items, (std::vector<std::string>{"Alpha", "beta", "Default", "zeta"}))
      << "the current profile is listed, saved or not";
  EXPECT_EQ(d->currentProfile(), "Default");
  EXPECT_EQ(d->settingsCmbo.text, "Default");
}

// A LastUser that could be a profile name is believed even without stored values: "Ghost" is
// listed and current, and it does not give way to the existing profile A. Its key comes into being
// with the first Apply.
TEST_F(DialogTest, LastUserNotStoredIsShownAndApplied) {
  profile("A", "1");
  root().setSubkeyDefault("Preferences\\LastUser", "Ghost");
  Boxes boxes;
  auto d = start();
  EXPECT_EQ(d->settingsCmbo.text, "Ghost");
  EXPECT_EQ(d->settingsCmbo.items, (std::vector<std::string>{"A", "Ghost"}));
  EXPECT_EQ(controls.indexes["KeywordConversionBox"], 0) << "Ghost's values: the engine defaults";
  EXPECT_TRUE(boxes.texts.empty());
  // Apply writes a control that could show its stored value whether or not it is marked as edited,
  // so no entry in `edited` is needed here. The mark matters for Save As and for values that could
  // not be shown.
  controls.indexes["KeywordConversionBox"] = 3;
  d->ApplyButtonClick();
  EXPECT_EQ(root().subkeyDefault("Settings\\Ghost\\General\\Keyword Conversion"), "3");
  EXPECT_EQ(root().subkeyDefault("Settings\\A\\General\\Keyword Conversion"), "1");
  EXPECT_EQ(lastUser(), "Ghost") << "Apply leaves LastUser alone";
}

// Each row pairs a stored LastUser with the message it causes and the profile the start settles
// on. The limit is exact: 98 bytes are taken as a name, 99 are refused. At 99 the message quotes
// the first 40 bytes; at 300 the text is beyond the 255 bytes mentioned, and the message quotes no
// name at all. An empty LastUser leads to "Default" without a message.
TEST_F(DialogTest, ALastUserThatCannotBeAProfileNameIsTakenAsDefault) {
  struct Case {
    std::string stored;
    std::string said;  // empty: no message
    std::string current;
  };
  const Case cases[] = {
      {"Te\\am", "The profile name \"Te\\am\" in Preferences\\LastUser cannot be a profile name: it holds a "
                  "backslash. The profile \"Default\" is used instead.", "Default"},
      {"Team\\", "it holds a backslash", "Default"},
      {std::string(99, 'n'), "\"" + std::string(40, 'n') + "...\" in Preferences\\LastUser cannot be a profile name: "
                             "it is longer than 98 bytes", "Default"},
      {std::string(300, 'n'), "The profile name in Preferences\\LastUser cannot be a profile name: it is longer "
                              "than 255 bytes", "Default"},
      {std::string(98, 'n'), "", std::string(98, 'n')},
      {"", "", "Default"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored.substr(0, 10));
    // One fixture serves every row, so the profiles and the controls of the row before have to go;
    // LastUser is simply overwritten.
    root().deleteSubkey("Settings");
    root().setSubkeyDefault("Preferences\\LastUser", c.stored);
    // Another profile exists, so the test shows that an unusable name leads to "Default" even
    // though "Default" has no key, and not to the first profile in the list.
    profile("Mine");
    Boxes boxes;
    controls = {};
    auto d = start();
    EXPECT_EQ(d->currentProfile(), c.current);
    EXPECT_EQ(d->settingsCmbo.text, c.current);
    EXPECT_EQ(lastUser(), c.stored) << "opening writes nothing";
    if (c.said.empty()) {
      EXPECT_TRUE(boxes.texts.empty());
    } else {
      ASSERT_EQ(boxes.texts.size(), 1u);
      EXPECT_NE(boxes.texts[0].find(c.said), std::string::npos) << boxes.texts[0];
      EXPECT_NE(boxes.texts[0].find("That choice is stored only when you press Apply (or choose, save or delete a "
                                    "profile); Exit leaves Preferences\\LastUser as it is."),
                std::string::npos)
          << boxes.texts[0];
    }
    controls.indexes["KeywordConversionBox"] = 2;
    d->ApplyButtonClick();
    // LastUser changes only where the start had to replace an unusable name and said so. For the
    // empty text the current profile is "Default" too, yet Apply leaves LastUser empty.
    EXPECT_EQ(lastUser(), c.said.empty() ? c.stored : c.current) << "Apply stores the choice";
    EXPECT_EQ(root().subkeyDefault("Settings\\" + c.current + "\\General\\Keyword Conversion"), "2");
    // A name with a backslash used in a key path would make a nested key, so "Te\am" would show up
    // as a profile "Te". Comparing the complete list of subkeys catches that; both sides are
    // sorted so that the store's own order does not matter.
    std::vector<std::string> profiles = root().openSubkey("Settings")->subkeyNames();
    std::vector<std::string> expected{c.current, "Mine"};
    std::sort(profiles.begin(), profiles.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(profiles, expected) << "no profile \"Te\"";
  }
}

// Covers the three forms of an IDE option: a shortcut is stored as the field's text, a check box
// as the number 0 or 1 and a list as its index. An option the user did not touch is stored too,
// with the default on screen. Without a LastUser in the store, Apply does not make one.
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
  EXPECT_EQ(root().subkeyDefault("Settings\\Default\\VarTypes\\VarSection\\Line Up Colons"), "0");
  EXPECT_FALSE(lastUser());
}

// Exit does not apply edits: the list entry changed to 1 is dropped and the stored 3 remains.
// Without this rule a user could not leave the dialog and discard changes.
TEST_F(DialogTest, ExitRecordsOnlyTheProfileName) {
  profile("Mine");
  auto d = start();
  choose(*d, "Mine");
  controls.indexes["KeywordConversionBox"] = 1;
  d->OkButtonClick();
  EXPECT_EQ(lastUser(), "Mine");
  EXPECT_EQ(root().subkeyDefault("Settings\\Mine\\General\\Keyword Conversion"), "3");
}

// The three values tell the outcomes apart. After the switch back, 2 means that Mine was loaded
// again, 0 would be the abandoned edit and 3 would be Default's value left on screen. The stored
// value must still be 2, because a switch saves nothing of the profile it leaves.
TEST_F(DialogTest, SwitchReloadsAndDiscardsEdits) {
  profile("Mine", "2");
  profile("Default");
  auto d = start();
  choose(*d, "Mine");
  EXPECT_EQ(lastUser(), "Mine");
  EXPECT_TRUE(d->DeleteButtonEnabled);
  controls.indexes["KeywordConversionBox"] = 0;
  choose(*d, "Default");
  // Delete's state follows the current profile: off for "Default", which cannot be deleted, and on
  // for another. It has to be set again on each switch, in both directions.
  EXPECT_FALSE(d->DeleteButtonEnabled);
  EXPECT_EQ(lastUser(), "Default");
  choose(*d, "Mine");
  EXPECT_EQ(controls.indexes["KeywordConversionBox"], 2);
  EXPECT_EQ(root().subkeyDefault("Settings\\Mine\\General\\Keyword Conversion"), "2");
}

// Names are matched without regard to case, so "default" means the existing "Default". The stored
// spelling wins: the list keeps one entry, the values go to the existing key and LastUser gets
// "Default", not what was typed.
TEST_F(DialogTest, SaveAsAnExistingNameInOtherCase) {
  profile("Default", "1");
  auto d = start();
  controls.indexes["KeywordConversionBox"] = 2;
  // Save As starts from the stored values and writes over them what is marked as edited. Without
  // this mark the stored 1 would be carried over and the 2 on screen would be lost.
  controls.edited.insert("KeywordConversionBox");
  d->SaveAs("default");
  EXPECT_EQ(d->settingsCmbo.items, std::vector<std::string>{"Default"});
  EXPECT_EQ(d->currentProfile(), "Default");
  EXPECT_EQ(root().subkeyDefault("Settings\\Default\\General\\Keyword Conversion"), "2");
  EXPECT_EQ(lastUser(), "Default");
}

TEST_F(DialogTest, SaveAsANewName) {
  auto d = start();
  controls.indexes["KeywordConversionBox"] = 3;
  controls.edited.insert("KeywordConversionBox");
  d->SaveAs("New one");
  EXPECT_EQ(d->settingsCmbo.items, (std::vector<std::string>{"Default", "New one"}));
  // The new name is inserted where it sorts, after "Default", and the selection has to point to
  // that place, index 1.
  EXPECT_EQ(d->settingsCmbo.itemIndex, 1);
  EXPECT_EQ(root().subkeyDefault("Settings\\New one\\General\\Keyword Conversion"), "3");
  EXPECT_EQ(lastUser(), "New one");
  EXPECT_EQ(controls.indexes["KeywordConversionBox"], 3);
}

// The button is off for "Default", but the action makes its own check as well, so calling it
// directly ends in a message and not in a deletion.
TEST_F(DialogTest, DeleteDefaultIsRefused) {
  Boxes boxes;
  auto d = start();
  d->DeleteButtonClick();
  EXPECT_EQ(boxes.texts, std::vector<std::string>{"Cannot delete the Default Settings"});
}

// The question comes before the write, so No leaves both the key and the list entry. The one
// recorded box shows that nothing else is said after the refusal.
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

// The entry before the deleted one becomes current, or the new first entry when the first was
// deleted. Z at index 2 gives K at index 1, and K at index 1 gives Default at index 0. A at index
// 0 has nothing before it, so Default, which moves up to index 0, is chosen. LastUser must follow,
// or it would name a profile that is gone.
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

// With the last profile gone, the formatter uses "Default": so does the
// dialog, and LastUser says so in the same write.
TEST_F(DialogTest, DeletingTheOnlyProfileShowsDefault) {
  // The stored 2 differs from the engine default of 0, so the list index shows whether the
  // controls were really loaded again or still hold the deleted profile's value.
  profile("Only", "2");
  root().setSubkeyDefault("Preferences\\LastUser", "Only");
  Boxes boxes;
  auto d = start();
  EXPECT_EQ(d->settingsCmbo.items, std::vector<std::string>{"Only"});
  EXPECT_EQ(d->DeleteButtonClick(), "");
  EXPECT_EQ(d->settingsCmbo.items, std::vector<std::string>{"Default"});
  EXPECT_EQ(d->settingsCmbo.itemIndex, 0);
  EXPECT_EQ(d->currentProfile(), "Default");
  EXPECT_EQ(controls.indexes["KeywordConversionBox"], 0) << "the engine defaults";
  EXPECT_FALSE(d->DeleteButtonEnabled);
  EXPECT_FALSE(root().openSubkey("Settings\\Only"));
  EXPECT_EQ(lastUser(), "Default");
  // Apply and Exit keep it so; nothing brings the deleted profile back.
  d->ApplyButtonClick();
  d->OkButtonClick();
  EXPECT_FALSE(root().openSubkey("Settings\\Only"));
  EXPECT_EQ(lastUser(), "Default");
  // Checked at the end so that it covers Apply and Exit as well: the question about the deletion
  // is the one box in the whole run.
  EXPECT_EQ(boxes.texts, std::vector<std::string>{"Delete Profile - Only"});
}

// Every profile action writes and commits before any box shows, and holds
// nothing while a box waits for the user: a box that follows a write
// reports what is stored, whatever happens to the program meanwhile.
TEST_F(DialogTest, NoBoxShowsWhileTheStoreIsHeld) {
  // Each row runs one action and names the key that proves its write. Choosing a profile makes or
  // removes no profile key, so its `stored` is null and LastUser alone has to show that the choice
  // was kept.
  struct Case {
    const char* action;
    std::function<std::string(OptionsDialog&)> run;
    const char* stored;  // a key the write made, or that is gone once it was kept
    bool gone;
  };
  const Case cases[] = {
      {"save as", [](OptionsDialog& d) { return d.SaveAs("copy1"); }, "Settings\\copy1", false},
      {"choose", [this](OptionsDialog& d) { return choose(d, "P2"); }, nullptr, false},
      {"delete", [](OptionsDialog& d) { return d.DeleteButtonClick(); }, "Settings\\P1", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.action);
    root().deleteSubkey("Settings");
    // Every profile holds a value the dialog cannot show, so a box follows
    // each action.
    for (const char* p : {"Default", "P1", "P2"}) profile(p, "9x");
    root().setSubkeyDefault("Preferences\\LastUser", "P1");
    controls = {};
    struct Shown {
      std::string text, lastUser;
      bool storeFree, written;
    };
    std::vector<Shown> shown;
    // Stands in for the user's view of a box: at the moment a box shows, it records whether
    // another connection can write and what the store holds. It answers Yes, so Delete goes on
    // after its question.
    auto previous = platform::setMessageBoxSink([&](const platform::MessageBoxCall& call) {
      // Another program writes while the box shows; the store holds what
      // the box names.
      testing_support::ForeignLock other("BEGIN IMMEDIATE");
      // True once the write is visible. For "save as" the key must exist (true != false); for
      // "delete" it must be gone (false != true). During Delete's question the key is still there,
      // so the result is false, as it should be at that point.
      bool written = !c.stored || root().openSubkey(c.stored).has_value() != c.gone;
      shown.push_back({call.text, lastUser().value_or(""), other.held(), written});
      return static_cast<int>(platform::IDYES);
    });
    auto d = start();
    // The start shows a box for P1's unreadable value; it is dropped so that the checks concern
    // the action alone.
    shown.clear();
    EXPECT_EQ(c.run(*d), "");
    // Put back before the first ASSERT, which may leave the function early. The sink refers to
    // locals of this loop by reference and must not outlive them.
    platform::setMessageBoxSink(std::move(previous));
    ASSERT_FALSE(shown.empty());
    for (const Shown& s : shown) {
      SCOPED_TRACE(s.text.substr(0, 60));
      EXPECT_TRUE(s.storeFree) << "the store is free while the box shows";
    }
    // Delete shows two boxes, first the question and then the report on the profile that takes
    // over. The store has to be free for both, but the write can be expected only by the last, so
    // the remaining checks look at that one.
    const Shown& last = shown.back();
    EXPECT_NE(last.text.find("These settings of the profile \"" + d->currentProfile() + "\""), std::string::npos)
        << last.text;
    EXPECT_EQ(last.lastUser, d->currentProfile()) << "stored before the box showed";
    EXPECT_TRUE(last.written) << "stored before the box showed";
  }
}

// A write refused because another program holds the store leaves the
// dialog as it was: the list, the current profile and the values on
// screen, so a later Apply or Exit stores only what the user chose.
TEST_F(DialogTest, ARefusedWriteLeavesTheDialogAsItWas) {
  for (const char* p : {"Default", "P1", "P2", "P3", "P4", "P5"}) profile(p, "1");
  root().setSubkeyDefault("Preferences\\LastUser", "P3");
  struct Case {
    const char* action;
    std::function<std::string(OptionsDialog&)> run;
  };
  const Case cases[] = {
      {"save as", [](OptionsDialog& d) { return d.SaveAs("NEWP"); }},
      {"choose", [this](OptionsDialog& d) { return choose(d, "P1"); }},
      {"delete", [](OptionsDialog& d) { return d.DeleteButtonClick(); }},
  };
  Boxes boxes;
  auto d = start();
  const auto items = d->settingsCmbo.items;
  const int index = d->settingsCmbo.itemIndex;
  controls.indexes["KeywordConversionBox"] = 2;  // the user's edit, not applied
  controls.edited.insert("KeywordConversionBox");
  const std::string before = testing_support::storeDump();
  {
    testing_support::ForeignLock other("BEGIN EXCLUSIVE");
    ASSERT_TRUE(other.held());
    for (const Case& c : cases) {
      SCOPED_TRACE(c.action);
      EXPECT_NE(c.run(*d).find("busy, locked by another program"), std::string::npos);
      EXPECT_EQ(d->settingsCmbo.items, items);
      EXPECT_EQ(d->settingsCmbo.itemIndex, index);
      EXPECT_EQ(d->settingsCmbo.text, "P3");
      EXPECT_EQ(d->currentProfile(), "P3");
      EXPECT_TRUE(d->DeleteButtonEnabled);
      EXPECT_EQ(controls.indexes["KeywordConversionBox"], 2) << "the user's edit stays";
      EXPECT_TRUE(controls.edited.count("KeywordConversionBox"));
    }
  }
  EXPECT_EQ(testing_support::dumpChanges(before, testing_support::storeDump()), "");
  // Delete asks before it tries to write, so its question appears even though the write is then
  // refused. The refusals themselves show no box.
  EXPECT_EQ(boxes.texts, std::vector<std::string>{"Delete Profile - P3"});
  // The lock gone, Apply and Exit store what the dialog shows.
  EXPECT_EQ(d->ApplyButtonClick(), "");
  EXPECT_EQ(d->OkButtonClick(), "");
  EXPECT_EQ(lastUser(), "P3");
  EXPECT_EQ(root().subkeyDefault("Settings\\P3\\General\\Keyword Conversion"), "2");
  EXPECT_FALSE(root().openSubkey("Settings\\NEWP"));
  EXPECT_TRUE(root().openSubkey("Settings\\P1"));
}

// Every value below a key: its path below the key, type and data.
std::vector<std::string> valuesBelow(const Key& key, const std::string& at = "") {
  std::vector<std::string> out;
  for (const auto& name : key.valueNames()) {
    auto v = key.value(name);
    out.push_back(at + "[" + name + "] " + std::to_string(static_cast<int>(v->type)) + " " + v->data);
  }
  for (const auto& name : key.subkeyNames()) {
    auto below = valuesBelow(*key.openSubkey(name), at + name + "\\");
    out.insert(out.end(), below.begin(), below.end());
  }
  return out;
}

// A value's path below the profile, from a line of valuesBelow.
std::string pathOf(const std::string& line) { return line.substr(0, line.find("\\[")); }

// Every value the dialog writes: the single values (the header comment by
// its count) and the group members that have a control.
std::set<std::string> dialogPaths() {
  using settings::OptionTable;
  std::set<std::string> paths;
  for (int i = 0; i < settings::kOptionCount; ++i) {
    const auto& o = OptionTable::option(static_cast<settings::Option>(i));
    // A list of lines has no single value of its own. Its count is stored even when the list is
    // empty, while the lines exist only as far as there is text, so the count stands for it.
    paths.insert(o.kind == settings::Kind::LineList ? settings::lineCountPath(o.path) : std::string(o.path));
  }
  for (int g = 0; g < settings::kGroupCount; ++g)
    for (int m = 0; m < settings::kGroupMemberCount; ++m)
      if (!options::memberControlName(static_cast<settings::Group>(g), static_cast<settings::GroupMember>(m)).empty())
        paths.insert(OptionTable::memberPath(static_cast<settings::Group>(g), static_cast<settings::GroupMember>(m)));
  return paths;
}

// Save As copies the profile as stored: the values the dialog cannot show
// or has no control for, of any type, header comment lines missing, too
// long or beyond the count; what the user changed is written over the copy.
TEST_F(DialogTest, SaveAsCopiesTheProfileAsStored) {
  const std::string comment = "Settings\\Default\\General\\Comments\\Prg Header Comment\\";
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> lines;  // below the comment: item, text
    const char* named;  // in the start's box
  };
  const Case cases[] = {
      {"a long line within the count",
       {{"Line Count", "5"}, {"Line0", "first"}, {"Line1", std::string(400, 'l')}, {"Line3", "fourth"}},
       "Line Count: '5': the formatter does not use it; the comment shows 1 line (Line1 is missing or longer than "
       "255 bytes)"},
      {"lines beyond the count",
       {{"Line Count", "1"}, {"Line0", "first"}, {"Line1", "second"}, {"Line3", "fourth"}},
       "Line1: 'second': beyond the Line Count of 1: the formatter does not use it; the comment does not show it\n"
       "General\\Comments\\Prg Header Comment\\Line3: 'fourth': beyond the Line Count of 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    root().deleteSubkey("Settings");
    // The row before ended with a Save As, which made its copy the current profile. If LastUser
    // stayed, this start would open that copy name and not "Default".
    root().deleteSubkey("Preferences");
    for (const auto& [item, text] : c.lines) root().setSubkeyDefault(comment + item, text);
    // Members without a control, a number, a value of no option.
    root().setSubkeyDefault("Settings\\Default\\Constructs\\Repeat\\Indents\\SingleLine", "4");
    root().createSubkey("Settings\\Default\\General\\Keyword Conversion")->setDword("", 2);
    root().createSubkey("Settings\\Default\\Extra")->setString("named", "kept");
    root().setSubkeyDefault("Settings\\Default\\General\\Indent Chars/Indent", "05");
    // An earlier copy of that name goes.
    root().setSubkeyDefault("Settings\\copy1\\Stale", "gone");
    std::string said;
    auto d = startAfresh(said);
    EXPECT_NE(said.find(c.named), std::string::npos) << said;

    EXPECT_EQ(d->SaveAs("copy1"), "");
    auto original = *root().openSubkey("Settings\\Default");
    auto copy1 = root().openSubkey("Settings\\copy1");
    ASSERT_TRUE(copy1);
    // The original as stored, and each value of the dialog it lacks as the
    // dialog shows it.
    const std::vector<std::string> stored = valuesBelow(original), made = valuesBelow(*copy1);
    // Begins as every path the dialog writes and loses those that the original already has. What
    // remains is what Save As must add from the controls, no more and no less.
    std::set<std::string> lacked = dialogPaths(), added;
    for (const auto& line : stored) {
      lacked.erase(pathOf(line));
      EXPECT_NE(std::find(made.begin(), made.end(), line), made.end()) << line;
    }
    for (const auto& line : made) {
      if (std::find(stored.begin(), stored.end(), line) == stored.end()) {
        EXPECT_TRUE(added.insert(pathOf(line)).second) << line;
      }
    }
    // The copy may differ from the original by the lacked paths and nothing else. This also proves
    // that the earlier copy1 was cleared: its "Stale" value would turn up in `added` but not in
    // `lacked`.
    EXPECT_EQ(added, lacked);
    EXPECT_EQ(made.size(), stored.size() + lacked.size());

    // Changed by the user: written over the copy, the rest as stored.
    controls.spins["ForIndentBlockSpin"] = "3";
    controls.edited.insert("ForIndentBlockSpin");
    EXPECT_EQ(d->SaveAs("copy2"), "");
    std::vector<std::string> expected = made;
    auto block = std::find(expected.begin(), expected.end(), "Constructs\\For\\Indents\\Block\\[] 1 1");
    ASSERT_NE(block, expected.end());
    *block = "Constructs\\For\\Indents\\Block\\[] 1 3";
    std::sort(expected.begin(), expected.end());
    auto copy2 = root().openSubkey("Settings\\copy2");
    ASSERT_TRUE(copy2);
    std::vector<std::string> copy = valuesBelow(*copy2);
    std::sort(copy.begin(), copy.end());
    EXPECT_EQ(copy, expected);
  }
}

// Save As of a profile that was never stored, with nothing changed, makes
// the new profile whole: every value the dialog shows is stored, so the
// profile stays listed once another is chosen, and choosing it again or a
// fresh start shows the same values and changes nothing stored.
TEST_F(DialogTest, SaveAsOfANeverStoredProfileMakesTheNewOneWhole) {
  for (const char* name : {"Mine", "default"}) {
    SCOPED_TRACE(name);
    root().deleteSubkey("Settings");
    root().deleteSubkey("Preferences");
    controls = {};
    auto d = start();
    // A copy, because the dialog goes on filling the fixture's controls. It is the reference for
    // what the saved profile must show when it is chosen again.
    const FakeControls shown = controls;
    EXPECT_EQ(d->SaveAs(name), "");
    const std::string chosen = d->currentProfile();
    auto saved = root().openSubkey("Settings\\" + chosen);
    ASSERT_TRUE(saved);
    std::set<std::string> paths;
    for (const auto& line : valuesBelow(*saved)) paths.insert(pathOf(line));
    EXPECT_EQ(paths, dialogPaths());
    EXPECT_EQ(paths.size(), 145u) << "144 values and the header comment's count";
    // As many values as paths means one unnamed value in each place and no comment lines, since
    // the comment shown was empty.
    EXPECT_EQ(valuesBelow(*saved).size(), paths.size());

    const std::string after = testing_support::storeDump();
    EXPECT_EQ(choose(*d, "Default"), "");
    const std::vector<std::string> listed =
        chosen == "Default" ? std::vector<std::string>{"Default"} : std::vector<std::string>{"Default", chosen};
    EXPECT_EQ(d->settingsCmbo.items, listed);
    EXPECT_EQ(choose(*d, chosen), "");
    // Choosing "Default" and then the new profile writes LastUser twice and ends with the name it
    // had, so the dumps agree only if neither switch stored anything else.
    EXPECT_EQ(testing_support::dumpChanges(after, testing_support::storeDump()), "");
    EXPECT_EQ(controls.spins, shown.spins);
    EXPECT_EQ(controls.indexes, shown.indexes);
    EXPECT_EQ(controls.checks, shown.checks);
    EXPECT_EQ(controls.memos, shown.memos);

    // Its values are the dialog's: Apply rewrites the same.
    const auto values = valuesBelow(*saved);
    // Apply also writes the IDE options, which are not in the store yet, so the comparison is
    // limited to the profile's own values.
    EXPECT_EQ(d->ApplyButtonClick(), "");
    EXPECT_EQ(valuesBelow(*saved), values);
    std::string said;
    auto again = startAfresh(said);
    EXPECT_EQ(again->currentProfile(), chosen);
    EXPECT_EQ(said, "");
  }
}

// Two values cannot be shown as stored, "abc" and "2+"; they are read as far as they make a
// number, as 0 and 2. Both go into one message. The values around them, in the profile and in the
// IDE options, must load as usual, because each value is read on its own.
TEST_F(DialogTest, ABadValueIsSaidOnceAndNothingElseIsLost) {
  root().setSubkeyDefault("Settings\\Default\\General\\Indent Chars/Indent", "abc");
  root().setSubkeyDefault("Settings\\Default\\Constructs\\Case\\Indents\\Block", "2+");
  root().setSubkeyDefault("Settings\\Default\\General\\Keyword Conversion", "2");
  root().setSubkeyDefault("Settings\\Default\\VarTypes\\ConstSection\\Max Number of Spaces", "30");
  auto ide = *root().createSubkey("Options");
  ide.setString("BugShortCut", "Shift+F9");
  ide.setDword("UndoAfterRavarade", 0);
  Boxes boxes;
  auto d = start();
  EXPECT_EQ(boxes.texts, std::vector<std::string>{
                             "These settings of the profile \"Default\" cannot be shown as they are stored. Apply "
                             "and Save As keep each as it is stored unless you change it here:\n"
                             "General\\Indent Chars/Indent: 'abc': the formatter uses 0; the field shows 0\n"
                             "Constructs\\Case\\Indents\\Block: '2+': the formatter uses 2; the field shows 2"});
  EXPECT_EQ(pagesShown, 1);
  EXPECT_EQ(controls.spins["NumberOfIndentCharsCombo"], "0");
  EXPECT_EQ(controls.spins["CaseIndentBlockSpin"], "2");
  EXPECT_EQ(controls.indexes["KeywordConversionBox"], 2);
  EXPECT_EQ(controls.texts["IDEBugShortCut"], "Shift+F9");
  EXPECT_EQ(controls.texts["IDERavaradeShortCut"], "Ctrl+Alt+B");
  EXPECT_FALSE(controls.checks["IDEAllowUndoCheckBox"]);

  d->ApplyButtonClick();
  auto stored = [&](std::string_view path) { return root().subkeyDefault("Settings\\Default\\" + std::string(path)); };
  // Writing what the fields show would turn "abc" into "0" and "2+" into "2", so an untouched
  // Apply has to skip these two. The values that were absent are filled in with what the dialog
  // shows, such as 50 beside the stored 30.
  EXPECT_EQ(stored("General\\Indent Chars/Indent"), "abc");
  EXPECT_EQ(stored("Constructs\\Case\\Indents\\Block"), "2+");
  EXPECT_EQ(stored("General\\Keyword Conversion"), "2");
  EXPECT_EQ(stored("General\\Indent Character"), "1");
  EXPECT_EQ(stored("VarTypes\\ConstSection\\Max Number of Spaces"), "30");
  EXPECT_EQ(stored("Constructs\\Assignment\\Max Number of Spaces"), "50");
  EXPECT_EQ(ide.string("BugShortCut"), "Shift+F9");
  EXPECT_EQ(ide.string("OptionsShortCut"), "Ctrl+Alt+O");
  EXPECT_EQ(ide.dword("UndoAfterRavarade"), 0u);
  EXPECT_EQ(boxes.texts.size(), 1u);
}

// "20x" is read as 20, which the field cannot show, so it stands at 15; "9" matches no list entry,
// so the list shows no choice, index -1. Going to Default and back shows that the index is really
// reset: a load that merely skipped the bad value would leave Default's 2 on screen.
TEST_F(DialogTest, AValueOutsideItsListIsSaidOnEverySwitchAndNeverShowsAnotherProfilesValue) {
  profile("Mine", "9");
  profile("Default", "2");
  root().setSubkeyDefault("Settings\\Mine\\General\\Indent Chars/Indent", "20x");
  root().setSubkeyDefault("Preferences\\LastUser", "Mine");
  const std::string said =
      "These settings of the profile \"Mine\" cannot be shown as they are stored. Apply and Save As keep each as "
      "it is stored unless you change it here:\n"
      "General\\Indent Chars/Indent: '20x': the formatter uses 20; the field shows 15\n"
      "General\\Keyword Conversion: '9': the formatter takes it as Lower Case; the list shows no choice";
  Boxes boxes;
  auto d = start();
  EXPECT_EQ(boxes.texts, std::vector<std::string>{said});
  EXPECT_EQ(controls.indexes["KeywordConversionBox"], -1);
  choose(*d, "Default");
  EXPECT_EQ(controls.indexes["KeywordConversionBox"], 2);
  EXPECT_EQ(controls.spins["NumberOfIndentCharsCombo"], "3");
  choose(*d, "Mine");
  EXPECT_EQ(boxes.texts, (std::vector<std::string>{said, said}));
  EXPECT_EQ(controls.indexes["KeywordConversionBox"], -1) << "not Default's Upper Case";
  EXPECT_EQ(controls.spins["NumberOfIndentCharsCombo"], "15");

  auto stored = [&](std::string_view path) { return root().subkeyDefault("Settings\\Mine\\" + std::string(path)); };
  d->ApplyButtonClick();
  EXPECT_EQ(stored("General\\Keyword Conversion"), "9");
  EXPECT_EQ(stored("General\\Indent Chars/Indent"), "20x");
  EXPECT_EQ(root().subkeyDefault("Settings\\Default\\General\\Keyword Conversion"), "2");

  // Save As carries them over as stored; the copy is said as the switch to it.
  d->SaveAs("Copy");
  EXPECT_EQ(root().subkeyDefault("Settings\\Copy\\General\\Keyword Conversion"), "9");
  EXPECT_EQ(root().subkeyDefault("Settings\\Copy\\General\\Indent Chars/Indent"), "20x");
  // The copy holds the same two bad values, so becoming current brings a third message, this time
  // about "Copy".
  EXPECT_EQ(boxes.texts.size(), 3u);

  // Changed by the user, the control's value is written.
  controls.indexes["KeywordConversionBox"] = 1;
  // The mark releases this one value: Apply replaces the stored 9 with 1. The indent value, whose
  // control is not marked, stays "20x", so the decision is made for each control and not for the
  // profile.
  controls.edited.insert("KeywordConversionBox");
  d->ApplyButtonClick();
  EXPECT_EQ(root().subkeyDefault("Settings\\Copy\\General\\Keyword Conversion"), "1");
  EXPECT_EQ(root().subkeyDefault("Settings\\Copy\\General\\Indent Chars/Indent"), "20x");
}

// Two options have the wrong type, a number for a shortcut and a text for the undo setting. Each
// falls back to its default and is named in the same single message, while the correctly stored
// ones beside them are still read.
TEST_F(DialogTest, AnIdeOptionOfAnotherTypeShowsItsDefaultAndTheRestIsRead) {
  auto ide = *root().createSubkey("Options");
  ide.setDword("RavaradeShortCut", 7);
  ide.setString("UndoAfterRavarade", "no");
  ide.setString("OptionsShortCut", "Ctrl+F11");
  ide.setDword("Bug-Enh Report Mail Integration", 2);
  Boxes boxes;
  auto d = start();
  ASSERT_EQ(boxes.texts.size(), 1u);
  EXPECT_NE(boxes.texts[0].find("RavaradeShortCut"), std::string::npos) << boxes.texts[0];
  EXPECT_NE(boxes.texts[0].find("UndoAfterRavarade"), std::string::npos) << boxes.texts[0];
  EXPECT_EQ(controls.texts["IDERavaradeShortCut"], "Ctrl+Alt+B");
  EXPECT_TRUE(controls.checks["IDEAllowUndoCheckBox"]);
  EXPECT_EQ(controls.texts["IDEOptionShortCut"], "Ctrl+F11");
  EXPECT_EQ(controls.indexes["IDEMailIntegrationCombo"], 2);
}

// Opening the dialog writes nothing, and Exit leaves the store exactly as
// it was, whatever LastUser holds.
TEST_F(DialogTest, OpeningAndExitLeaveTheStoreAsItWas) {
  for (std::optional<std::string> stored : std::vector<std::optional<std::string>>{
           std::nullopt, "", "a\\b", "Mine", "Ghost", std::string(99, 'n'), std::string(300, 'n')}) {
    SCOPED_TRACE(stored ? stored->substr(0, 10) : "missing");
    root().deleteSubkey("Settings");
    root().deleteSubkey("Preferences");
    // The backslash makes a nested key, so the LastUser "a\b" points to a key that exists and the
    // name still has to be handled without a write.
    profile("a\\b");
    profile("Mine");
    if (stored) root().setSubkeyDefault("Preferences\\LastUser", *stored);
    // Taken after the profiles and LastUser are planted, so a difference can come only from the
    // dialog. The same dump serves for both opening and Exit.
    const std::string before = testing_support::storeDump();
    Boxes boxes;
    controls = {};
    auto d = start();
    EXPECT_EQ(testing_support::dumpChanges(before, testing_support::storeDump()), "") << "opening";
    d->OkButtonClick();
    EXPECT_EQ(testing_support::dumpChanges(before, testing_support::storeDump()), "") << "Exit";
  }
}

// Values that their control cannot show, of every kind, each alone in a
// complete store: an untouched Apply leaves the store exactly as it was, and
// the start names each of them.
TEST_F(DialogTest, AnUntouchedApplyLeavesTheStoreAsItWas) {
  const std::string lines = "Settings\\Default\\General\\Comments\\Prg Header Comment\\";
  struct Case {
    std::string what;
    std::function<void(Key&)> store;
    std::string named;  // in a box at start
  };
  const Case cases[] = {
      {"a spin's text", [](Key& r) { r.setSubkeyDefault("Settings\\Default\\General\\Indent Chars/Indent", "9x"); },
       "General\\Indent Chars/Indent: '9x'"},
      {"a spin beyond its bounds",
       [](Key& r) { r.setSubkeyDefault("Settings\\Default\\Constructs\\If\\Indents\\If\\Block", "70000"); },
       "Constructs\\If\\Indents\\If\\Block: '70000'"},
      {"a text longer than the dialog reads",
       [](Key& r) { r.setSubkeyDefault("Settings\\Default\\General\\Indent Chars/Indent", std::string(300, '7')); },
       "General\\Indent Chars/Indent: '" + std::string(40, '7') + "...' (300 bytes): the formatter uses 3; the field "
       "shows 3"},
      {"a check of 2",
       [](Key& r) { r.setSubkeyDefault("Settings\\Default\\Constructs\\Assignment\\Line Up Assignments", "2"); },
       "Line Up Assignments: '2'"},
      {"a list entry beyond the list",
       [](Key& r) { r.setSubkeyDefault("Settings\\Default\\General\\Keyword Conversion", "9"); },
       "General\\Keyword Conversion: '9'"},
      {"a line count beyond an unreadable line",
       [&](Key& r) {
         // The count says 3, but Line1 has 300 bytes and cannot be read, so the comment ends after
         // "first" and Line2 is not reached. Writing the comment back from the screen would lose
         // two lines, hence count and lines are kept as they are.
         r.setSubkeyDefault(lines + "Line Count", "3");
         r.setSubkeyDefault(lines + "Line0", "first");
         r.setSubkeyDefault(lines + "Line1", std::string(300, 'x'));
         r.setSubkeyDefault(lines + "Line2", "third");
       },
       "Prg Header Comment\\Line Count: '3': the formatter does not use it; the comment shows 1 line (Line1 is "
       "missing or longer than 255 bytes)"},
      {"a line count without its line", [&](Key& r) { r.setSubkeyDefault(lines + "Line Count", "1"); },
       "Prg Header Comment\\Line Count: '1': the formatter does not use it; the comment shows 0 lines (Line0 is "
       "missing"},
      {"a line count below 0", [&](Key& r) { r.setSubkeyDefault(lines + "Line Count", "-2"); },
       "Line Count: '-2'"},
      {"a line holding a line break",
       [&](Key& r) {
         r.setSubkeyDefault(lines + "Line Count", "2");
         r.setSubkeyDefault(lines + "Line0", "one\ntwo");
         r.setSubkeyDefault(lines + "Line1", "three");
       },
       "Line Count: '2': the formatter does not use it; the comment shows 2 lines (Line0 holds a line break)"},
      {"a list entry stored as a number",
       [](Key& r) { r.createSubkey("Settings\\Default\\General\\Keyword Conversion")->setDword("", 1); },
       "General\\Keyword Conversion: a number (REG_DWORD 1), not a text: the formatter takes it as"},
      {"a check stored as binary data",
       [](Key& r) {
         r.createSubkey("Settings\\Default\\Constructs\\Assignment\\Line Up Assignments")
             ->setValue("", {platform::registry::ValueType::Binary, std::string("\x01", 1)});
       },
       "Line Up Assignments: binary data (1 bytes), not a text:"},
      {"a line count stored as a number",
       [&](Key& r) {
         r.createSubkey(lines + "Line Count")->setDword("", 1);
         r.setSubkeyDefault(lines + "Line0", "kept");
       },
       "Line Count: a number (REG_DWORD 1), not a text: the formatter does not use it; the comment shows 0 lines (it "
       "is a number (REG_DWORD 1), not a text)"},
      {"an undo setting of 2", [](Key& r) { r.createSubkey("Options")->setDword("UndoAfterRavarade", 2); },
       "UndoAfterRavarade: 2: the expert takes it as on; the box is checked"},
      {"a mail integration of 9",
       [](Key& r) { r.createSubkey("Options")->setDword("Bug-Enh Report Mail Integration", 9); },
       "Bug-Enh Report Mail Integration: 9: no mode of this program, so a report or request is not sent but kept "
       "for you to mail by hand; the list shows no choice"},
      {"a mail integration of -1",
       [](Key& r) { r.createSubkey("Options")->setDword("Bug-Enh Report Mail Integration", 0xFFFFFFFFu); },
       "Bug-Enh Report Mail Integration: -1:"},
      {"a shortcut stored as a number", [](Key& r) { r.createSubkey("Options")->setDword("RavaradeShortCut", 7); },
       "RavaradeShortCut: a number (REG_DWORD 7), not a text; the field shows Ctrl+Alt+B"},
      {"a shortcut holding a NUL byte",
       [](Key& r) { r.createSubkey("Options")->setString("BugShortCut", std::string("Ctrl+Alt+G\0x", 12)); },
       "BugShortCut: 'Ctrl+Alt+G\\0x' (\\0: a NUL byte): no shortcut; the field shows the NUL byte as a blank"},
      {"a profile value holding a NUL byte",
       [](Key& r) { r.setSubkeyDefault("Settings\\Default\\General\\Keyword Conversion", std::string("1\0x", 3)); },
       "General\\Keyword Conversion: '1\\0x' (\\0: a NUL byte): the formatter takes it as"},
      {"an undo setting stored as text",
       [](Key& r) { r.createSubkey("Options")->setString("UndoAfterRavarade", "no"); },
       "UndoAfterRavarade: a text 'no', not a number; the box is checked"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    root().deleteSubkey("Settings");
    root().deleteSubkey("Options");
    {  // A complete store: every value the dialog writes.
      controls = {};
      // A first Apply stores the defaults for everything the dialog writes, so the Apply under
      // test has no absent value left to add. The temporary dialog is destroyed at the end of the
      // statement, before the value is planted.
      start()->ApplyButtonClick();
    }
    // A named key is needed, because the row's function takes a non-const reference, which cannot
    // bind to the temporary that root() returns.
    Key r = root();
    c.store(r);
    const std::string before = testing_support::storeDump();
    std::string said;
    auto d = startAfresh(said);
    EXPECT_NE(said.find(c.named), std::string::npos) << said;
    d->ApplyButtonClick();
    EXPECT_EQ(testing_support::dumpChanges(before, testing_support::storeDump()), "") << "Apply";
    d->OkButtonClick();
    EXPECT_EQ(testing_support::dumpChanges(before, testing_support::storeDump()), "") << "Exit";
  }
}

// Changed by the user, an IDE option the page could not show is written.
TEST_F(DialogTest, AnIdeOptionTheUserChangesIsWritten) {
  auto ide = *root().createSubkey("Options");
  ide.setDword("Bug-Enh Report Mail Integration", 9);
  ide.setDword("UndoAfterRavarade", 2);
  ide.setDword("RavaradeShortCut", 7);
  Boxes boxes;
  auto d = start();
  EXPECT_EQ(controls.indexes["IDEMailIntegrationCombo"], -1);
  controls.indexes["IDEMailIntegrationCombo"] = 1;
  controls.checks["IDEAllowUndoCheckBox"] = false;
  controls.texts["IDERavaradeShortCut"] = "Ctrl+F9";
  controls.edited = {"IDEMailIntegrationCombo", "IDEAllowUndoCheckBox", "IDERavaradeShortCut"};
  d->ApplyButtonClick();
  EXPECT_EQ(ide.dword("Bug-Enh Report Mail Integration"), 1u);
  EXPECT_EQ(ide.dword("UndoAfterRavarade"), 0u);
  EXPECT_EQ(ide.string("RavaradeShortCut"), "Ctrl+F9");
}

// The limit matches what a start accepts from LastUser, 98 bytes but not 99. If Save As took a
// longer name, the next start would refuse it and fall back to "Default".
TEST(ProfileNames, WhatSaveAsAccepts) {
  EXPECT_TRUE(options::profileNameAcceptable("My Profile"));
  EXPECT_TRUE(options::profileNameAcceptable(std::string(98, 'n')));
  EXPECT_FALSE(options::profileNameAcceptable(std::string(99, 'n'))) << "the engine reads 98";
  EXPECT_FALSE(options::profileNameAcceptable(""));
  EXPECT_FALSE(options::profileNameAcceptable("A\\B"));
}

// An empty result means that the key is not captured and acts as usual. A plain letter is captured
// even without a modifier, so Q gives "Q". The same key can fall on either side: Tab and Shift+Tab
// move the focus and are left alone, whereas Ctrl+Tab becomes a shortcut. F12 is the last function
// key with a name here, as 0x70 is F1 and 0x7C, twelve further, gives nothing.
TEST(ShortcutCapture, KeysWithTheirShiftState) {
  struct Case {
    unsigned key;
    bool shift, ctrl, alt;
    std::optional<std::string> text;
  };
  const Case cases[] = {
      {'B', false, true, true, "Ctrl+Alt+B"},
      {0x70, true, false, false, "Shift+F1"},
      {'Q', false, false, false, "Q"},
      {0x08, false, false, false, "BkSp"},
      {0x2D, true, false, false, "Shift+Ins"},
      // Shift, Ctrl or Alt alone.
      {16, true, true, true, std::nullopt},
      {17, true, true, true, std::nullopt},
      {18, true, true, true, std::nullopt},
      // No shortcut names the key: it is typed.
      {0, false, false, false, std::nullopt},
      {0, true, true, true, std::nullopt},
      {0x7C, false, false, false, std::nullopt},  // F13
      // The dialog's keys: Tab and Shift+Tab move on, Enter and Esc press
      // Exit and Apply; with other modifiers they are shortcuts.
      {0x09, false, false, false, std::nullopt},
      {0x09, true, false, false, std::nullopt},
      {0x0D, false, false, false, std::nullopt},
      {0x1B, false, false, false, std::nullopt},
      {0x09, false, true, false, "Ctrl+Tab"},
      {0x0D, false, true, false, "Ctrl+Enter"},
      {0x1B, true, false, false, "Shift+Esc"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(options::shortcutCapture(c.key, c.shift, c.ctrl, c.alt), c.text)
        << c.key << " " << c.shift << c.ctrl << c.alt;
}

}  // namespace
