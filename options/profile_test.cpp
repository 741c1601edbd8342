/*
 * Checks how a stored formatter profile travels to the controls of an options dialog and back.
 * Tests put text below the profile's key or values into FakeControls, run LoadProfile or
 * SaveProfile, and then compare the other side. LoadProfile returns a list of the stored texts
 * that a control cannot show as they are. Handing that list to SaveProfile keeps those texts in
 * place, except where the control's name is in controls.edited. The mapping tests need no registry
 * and check the names, ranges and number parsing the two calls rest on.
 */
#include "options/profile.h"

#include <gtest/gtest.h>

#include <set>

#include "options/test_helpers.h"
#include "settings/encoding.h"
#include "tests/test_support.h"

namespace {

using options::ControlKind;
using options::testing::FakeControls;
using platform::registry::Hive;
using platform::registry::Key;
using settings::Group;
using settings::Option;
using settings::OptionTable;

// Gives each test a sandbox, preferences already loaded for one company and app, and an empty set
// of controls.
class ProfileTest : public ::testing::Test {
 protected:
  ProfileTest() {
    prefs.SetApp("Quillomate");
    prefs.SetCompany("Morvane");
    prefs.Loaded();
  }
  // Repeats the company and app names set in the constructor. If only one place changes, the tests
  // look at a key that the profile code does not use.
  Key profileKey() { return *Key::create(Hive::CurrentUser, "SOFTWARE\\Morvane\\Quillomate\\Settings\\P"); }
  void store(std::string_view path, std::string_view text) { profileKey().setSubkeyDefault(path, text); }
  std::optional<std::string> stored(std::string_view path) { return profileKey().subkeyDefault(path); }
  // Drops the returned list of values that could not be shown; tests that need it call LoadProfile
  // themselves.
  void load() { options::LoadProfile(prefs, "P", controls); }
  // Passes no such list, so nothing tells SaveProfile that a stored text differs from its control.
  void save() { options::SaveProfile(prefs, "P", controls); }

  // Declared first, so it is in place before prefs is built and goes away after it.
  testing_support::Sandbox sandbox;
  prefer::TPreferences prefs;
  FakeControls controls;
};

TEST(ProfileMapping, EveryDialogValueHasItsOwnControl) {
  auto names = options::profileControlNames();
  // The set drops duplicates, so equal sizes below mean that no two dialog values share a control.
  std::set<std::string_view> unique(names.begin(), names.end());
  EXPECT_EQ(names.size(), 145u);
  EXPECT_EQ(unique.size(), names.size());
  // A member has a control name exactly when the table marks it as shown in the dialog; a name
  // without the mark fails just as a mark without a name does.
  for (int g = 0; g < settings::kGroupCount; ++g)
    for (int m = 0; m < settings::kGroupMemberCount; ++m)
      EXPECT_EQ(!options::memberControlName(Group(g), settings::GroupMember(m)).empty(),
                OptionTable::group(Group(g)).members[m].inDialog)
          << OptionTable::memberPath(Group(g), settings::GroupMember(m));
  EXPECT_EQ(options::controlKind(Option::IndentCharacter), ControlKind::RadioGroup);
  EXPECT_EQ(options::controlKind(Option::PrgHeaderComment), ControlKind::Memo);
  EXPECT_EQ(options::controlKind(Option::IfElseOption), ControlKind::DropDown);
}

TEST(ProfileMapping, SpinNumbers) {
  // The range {0, 0} means no bounds: 70000 passes through it unchanged, while {-5, 5} would cut
  // it to 5.
  settings::Range indent{-5, 5}, none{0, 0};
  struct Case {
    const char* text;
    settings::Range range;
    std::int32_t number;
  };
  // Fractions are cut toward zero, so -2.7 gives -2 and not -3. Text without a number gives the
  // lower bound, -5 for the first range and 0 for the unbounded one. "inf" counts as no number,
  // but 1e12 is one and stops at the largest 32-bit value.
  for (const Case& c : {Case{"2.7", indent, 2}, Case{"-2.7", indent, -2}, Case{"", indent, -5}, Case{"abc", indent, -5},
                        Case{" 4 ", indent, 4}, Case{"", none, 0}, Case{"70000", none, 70000}, Case{"inf", none, 0},
                        Case{"1e12", none, 2147483647}})
    EXPECT_EQ(options::spinNumber(c.text, c.range), c.number) << '"' << c.text << '"';
  // Unlike the parsing above, this takes a number already read and moves it to the nearest bound.
  EXPECT_EQ(options::spinShown(70000, indent), 5);
  EXPECT_EQ(options::spinShown(-9, indent), -5);
  EXPECT_EQ(options::spinShown(70000, none), 70000);
}

TEST(ProfileMapping, LongestNameIsOneTheEngineReads) {
  // The paths would leave room for 190; the engine reads 98 from LastUser.
  EXPECT_EQ(options::maxProfileNameLength(), 98u);
  // 98 bytes is the last length accepted and 99 the first refused.
  EXPECT_EQ(options::profileNameProblem(std::string(98, 'n')), "");
  EXPECT_EQ(options::profileNameProblem(std::string(99, 'n')), "it is longer than 98 bytes");
  EXPECT_EQ(options::profileNameProblem("Te\\am"), "it holds a backslash");
  EXPECT_EQ(options::profileNameProblem(""), "it is empty");
}

TEST_F(ProfileTest, EmptyProfileShowsTheEngineDefaults) {
  // Nothing is stored, so there is nothing to report, yet each control must still be given its
  // default.
  EXPECT_TRUE(options::LoadProfile(prefs, "P", controls).empty());
  for (const auto& o : OptionTable::options()) {
    std::string name(options::controlName(o.id));
    // The default appears in the form its control holds: decimal text in a spin, nonzero as a
    // ticked box, a position in a list. Line lists start without lines.
    switch (o.kind) {
      case settings::Kind::Integer:
        EXPECT_EQ(controls.spins[name], std::to_string(o.engineDefault)) << name;
        break;
      case settings::Kind::Boolean:
        EXPECT_EQ(controls.checks[name], o.engineDefault != 0) << name;
        break;
      case settings::Kind::ListChoice:
        EXPECT_EQ(controls.indexes[name], o.engineDefault) << name;
        break;
      case settings::Kind::LineList:
        EXPECT_TRUE(controls.memos[name].empty());
        break;
    }
  }
  // The loop takes its expectations from the option table and would follow any change there. These
  // literals pin a few defaults independently.
  EXPECT_FALSE(controls.checks["VarLineUpColonsCheckBox"]);
  EXPECT_FALSE(controls.checks["ConstLineUpColonsCheckBox"]);
  EXPECT_EQ(controls.spins["ClassDeclarationsIndentSpin"], "3");
  EXPECT_EQ(controls.spins["IfIndentBlockSpin"], "1");
  EXPECT_EQ(controls.indexes["CaseConstantEndOptionCombo"], 0);
}

TEST_F(ProfileTest, SaveAndLoadGiveEveryControlItsValue) {
  FakeControls edited;
  int n = 0;
  // The values vary with n so that mixed-up controls show. As n starts at 1, spins run "2", "3",
  // "1" and so on, while lists and boxes alternate between 1 and 0.
  for (auto name : options::profileControlNames()) {
    std::string s(name);
    ++n;
    // NumberOfIndentCharsCombo holds a number although its name ends in "Combo", so it must be
    // caught before the suffix test for lists.
    if (s.ends_with("Spin") || s == "NumberOfIndentCharsCombo") edited.spins[s] = std::to_string(1 + n % 3);
    else if (s.ends_with("Combo") || s == "KeywordConversionBox" || s == "IndentCharacter") edited.indexes[s] = n % 2;
    else if (s.ends_with("Memo")) edited.memos[s] = {"line one", "", "line three"};
    else edited.checks[s] = n % 2 == 1;
  }
  edited.spins["AssignmentMaxNumSpacesSpin"] = "30000";  // no bounds
  // Saved as "4", since the fraction is cut. The expectation is set to "4" before the comparison
  // further down.
  edited.spins["IfIndentBlockSpin"] = "4.9";
  edited.spins["IfIndentEndSpin"] = "-4";
  options::SaveProfile(prefs, "P", edited);
  EXPECT_EQ(stored("Constructs\\If\\Indents\\If\\Block"), "4");
  EXPECT_EQ(stored("General\\Comments\\Prg Header Comment\\Line Count"), "3");

  load();
  edited.spins["IfIndentBlockSpin"] = "4";
  // Whole maps are compared, so the load must set each of these controls and add no others. The
  // target is a separate object from the one saved, so the values can only have come from the
  // store.
  EXPECT_EQ(controls.spins, edited.spins);
  EXPECT_EQ(controls.indexes, edited.indexes);
  EXPECT_EQ(controls.checks, edited.checks);
  EXPECT_EQ(controls.memos, edited.memos);
}

TEST_F(ProfileTest, MembersWithoutAControlAreLeftAlone) {
  // Neither of these members has a control. The first is not even a number, yet it is not
  // reported, and the save leaves both texts alone.
  store("Constructs\\Repeat\\Indents\\SingleLine", "abc");
  store("Constructs\\Begin\\Indents\\SingleLineOption", "2");
  EXPECT_TRUE(options::LoadProfile(prefs, "P", controls).empty()) << "what the dialog does not show is not said";
  save();
  EXPECT_EQ(stored("Constructs\\Repeat\\Indents\\SingleLine"), "abc");
  EXPECT_EQ(stored("Constructs\\Begin\\Indents\\SingleLineOption"), "2");
  // A member without a control is not created by a save, while its neighbour with a control is
  // written although nothing was stored for it.
  EXPECT_FALSE(stored("VarTypes\\VarSection\\Var\\Indents\\Block"));
  EXPECT_EQ(stored("VarTypes\\VarSection\\Var\\Indents\\SingleLineOption"), "0");
}

// What a control shows: the spin's text, the list's position or the box's
// state, the memo's line count.
std::string shownBy(FakeControls& controls, const std::string& name) {
  if (name.ends_with("CheckBox")) return controls.checks[name] ? "1" : "0";
  if (name.ends_with("Memo")) return std::to_string(controls.memos[name].size());
  // Asks with count(), because operator[] would add an entry. NumberOfIndentCharsCombo has no list
  // position and so falls through to the spins.
  if (controls.indexes.count(name)) return std::to_string(controls.indexes[name]);
  return controls.spins[name];
}

TEST_F(ProfileTest, AValueItsControlCannotShowIsSaidAndKeptUnlessTheUserChangesIt) {
  // Each row stores text at path, then names the control, what it must show and the sentence that
  // explains the difference.
  struct Case {
    const char* path;
    const char* text;
    const char* control;
    const char* shown;
    const char* reading;
  };
  // Rows are compared by position, so a new one must go where the load reaches it. Large numbers
  // wrap at 16 bits: 70000 - 65536 = 4464, which the bounded spin shows as 5 and the unbounded one
  // in full, and 65538 - 65536 = 2, a valid list position. A list shows -1, no choice, when the
  // number fits none of its entries.
  const Case cases[] = {
      // In load order.
      {"General\\Indent Chars/Indent", "20", "NumberOfIndentCharsCombo", "15",
       "the formatter uses 20; the field shows 15"},
      {"General\\Keyword Conversion", "9", "KeywordConversionBox", "-1",
       "the formatter takes it as Lower Case; the list shows no choice"},
      {"General\\Preserve Variable Case", "2", "PreserveVariableCaseCheckBox", "0",
       "the formatter does not use it; the box is clear"},
      {"Constructs\\If\\Indents\\If\\Else", "70000", "IfIndentElseSpin", "5",
       "the formatter uses 4464; the field shows 5"},
      {"Constructs\\If\\Indents\\If\\Else Option", "-1", "IfElseOptionCombo", "-1",
       "the formatter takes it as Start New Line; the list shows no choice"},
      {"Constructs\\If\\Indents\\If\\Block", "7", "IfIndentBlockSpin", "5",
       "the formatter uses 7; the field shows 5"},
      {"Constructs\\If\\Indents\\If\\BeginOption", "4", "IFBeginOptionCombo", "-1",
       "the formatter takes it as Leave Alone; the list shows no choice"},
      {"Constructs\\If\\Indents\\If\\SingleLineOption", "65538", "IfSingleLineOptionCombo", "2",
       "the formatter takes it as Move to IF Line; the list shows Move to IF Line"},
      {"Constructs\\Assignment\\Line Up Assignments", "-1", "LineUpAssignmentsCheckBox", "0",
       "the formatter takes it as off; the box is clear"},
      {"Constructs\\Assignment\\Max Number of Spaces", "70000", "AssignmentMaxNumSpacesSpin", "4464",
       "the formatter uses 4464; the field shows 4464"},
      {"VarTypes\\VarSection\\Min Number of Variables", "0", "VarMinNumStatementsSpin", "1",
       "the formatter uses 0; the field shows 1"},
      {"VarTypes\\VarSection\\Comma\\Num Spaces After Operator", "-7", "VarNumSpacesAfterCommaSpin", "-1",
       "the formatter uses -7; the field shows -1"},
  };
  // Stored values the controls show as they are, between the others.
  store("General\\Indent Character", "0");
  store("Constructs\\If\\Indents\\If\\EndOption", "2");
  for (const Case& c : cases) store(c.path, c.text);
  // What another profile left in the controls.
  controls.indexes["KeywordConversionBox"] = 2;
  // Both lists are expected to end at -1, so the load has to clear an old choice and not just skip
  // the bad value.
  controls.indexes["IFBeginOptionCombo"] = 3;

  auto unshown = options::LoadProfile(prefs, "P", controls);
  // Stops the test on a mismatch, because the loop indexes the returned list by row.
  ASSERT_EQ(unshown.size(), std::size(cases));
  for (std::size_t n = 0; n < std::size(cases); ++n) {
    const Case& c = cases[n];
    SCOPED_TRACE(c.path);
    EXPECT_EQ(unshown[n].path, c.path);
    EXPECT_EQ(unshown[n].text, c.text);
    EXPECT_EQ(unshown[n].control, c.control);
    EXPECT_EQ(unshown[n].reading, c.reading);
    EXPECT_EQ(shownBy(controls, c.control), c.shown);
  }
  // Values that fit are shown but not reported; the size check above already rules out extra
  // entries.
  EXPECT_EQ(controls.indexes["IndentCharacter"], 0);
  EXPECT_EQ(controls.indexes["IFEndOptionCombo"], 2);

  // Saved untouched: every stored text stays; the others are written.
  options::SaveProfile(prefs, "P", controls, unshown);
  for (const Case& c : cases) EXPECT_EQ(stored(c.path), c.text) << c.path;
  // Nothing was stored here. The load showed the default 50, and the save wrote it.
  EXPECT_EQ(stored("VarTypes\\VarSection\\Max Number of Spaces"), "50");

  // A control the user changed writes what it shows, even its old value.
  controls.edited = {"NumberOfIndentCharsCombo", "KeywordConversionBox", "IfIndentBlockSpin"};
  controls.indexes["KeywordConversionBox"] = 1;
  options::SaveProfile(prefs, "P", controls, unshown);
  EXPECT_EQ(stored("General\\Indent Chars/Indent"), "15");
  EXPECT_EQ(stored("General\\Keyword Conversion"), "1");
  EXPECT_EQ(stored("Constructs\\If\\Indents\\If\\Block"), "5");
  EXPECT_EQ(stored("Constructs\\If\\Indents\\If\\Else"), "70000");
}

TEST_F(ProfileTest, ANonIntegerShowsWhatTheEngineReadsAndTheLoadGoesOn) {
  // Stored values that load as they are, between and after the bad ones.
  store("General\\Keyword Conversion", "3");
  store("Segments\\Uses\\Uses\\Indents\\SingleLineOption", "2");
  struct Case {
    const char* path;
    const char* text;
    const char* control;
    std::string shown;  // the spin's text, the list's position or the box's state
  };
  // Kept in a named string because the table holds only a pointer to its characters, which must
  // stay valid until the last comparison.
  const std::string tooLong = std::string(150, '7') + "x";  // beyond the engine's buffer: its default
  // The leading integer counts, so "-2x" reads as -2 and "12abc" as 12, and text without one reads
  // as 0. Even " 7 ", which reads as 7, is reported, because the stored text is not a plain
  // integer.
  const Case cases[] = {
      // In load order.
      {"General\\Indent Chars/Indent", "abc", "NumberOfIndentCharsCombo", "0"},
      {"General\\Comments\\Prg Header Comment\\Line Count", "1 line", "CommentPrgHeaderMemo", "1"},
      {"Constructs\\If\\Indents\\If\\Block", "-2x", "IfIndentBlockSpin", "-2"},
      {"Constructs\\While\\Indents\\BeginOption", "2 moves", "WhileBeginOptionCombo", "2"},
      {"Constructs\\Assignment\\Line Up Assignments", "1x", "LineUpAssignmentsCheckBox", "1"},
      {"Constructs\\Assignment\\Min Number of Assignments", "12abc", "AssignmentMinNumStatementsSpin", "12"},
      {"Constructs\\Assignment\\Max Number of Spaces", "", "AssignmentMaxNumSpacesSpin", "0"},
      {"VarTypes\\VarSection\\Min Number of Variables", " 7 ", "VarMinNumStatementsSpin", "7"},
      {"VarTypes\\ClassSection\\Max Number of Spaces", tooLong.c_str(), "ClassMaxNumSpacesSpin", "50"},
      {"VarTypes\\ConstSection\\Line Up Equals", "true", "ConstLineUpColonsCheckBox", "0"},
  };
  store("General\\Comments\\Prg Header Comment\\Line0", "(* header *)");
  for (const Case& c : cases) store(c.path, c.text);
  controls.indexes["KeywordConversionBox"] = 1;

  auto unreadable = options::LoadProfile(prefs, "P", controls);
  ASSERT_EQ(unreadable.size(), std::size(cases)) << "each said once, in load order";
  std::size_t n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    std::string name = c.control;
    // The name's suffix picks the map to look in. The "Number" test sends NumberOfIndentCharsCombo
    // to the spins despite its ending.
    if (name.ends_with("CheckBox"))
      EXPECT_EQ(controls.checks[name], c.shown == "1");
    else if (name.ends_with("Combo") && !name.starts_with("Number"))
      EXPECT_EQ(controls.indexes[name], std::stoi(c.shown));
    else if (name.ends_with("Memo"))
      EXPECT_EQ(controls.memos[name].size(), std::stoul(c.shown));
    else
      EXPECT_EQ(controls.spins[name], c.shown);
    ASSERT_LT(n, unreadable.size());
    EXPECT_EQ(unreadable[n].path, c.path);
    EXPECT_EQ(unreadable[n].text, c.text);
    ++n;
  }
  EXPECT_EQ(controls.indexes["KeywordConversionBox"], 3) << "stored, between the bad ones";
  EXPECT_EQ(controls.indexes["UsesSingleLineOptionCombo"], 2) << "stored, after them";

  // Saving keeps each as it is stored, until the user changes its control.
  options::SaveProfile(prefs, "P", controls, unreadable);
  for (const Case& c : cases) EXPECT_EQ(stored(c.path), c.text) << c.path;
  EXPECT_EQ(stored("General\\Keyword Conversion"), "3");
  EXPECT_EQ(stored("General\\Indent Character"), "1");
  EXPECT_EQ(stored("VarTypes\\VarSection\\Max Number of Spaces"), "50");
  // Marks each control as edited without changing its value. The save then replaces the odd texts
  // with what is shown, for example "12abc" with "12", and the last load finds nothing left to
  // report.
  for (const Case& c : cases) controls.edited.insert(c.control);
  options::SaveProfile(prefs, "P", controls, unreadable);
  EXPECT_EQ(stored("General\\Indent Chars/Indent"), "0");
  EXPECT_EQ(stored("Constructs\\Assignment\\Min Number of Assignments"), "12");
  EXPECT_EQ(stored("VarTypes\\ClassSection\\Max Number of Spaces"), "50");
  EXPECT_EQ(stored("Constructs\\While\\Indents\\BeginOption"), "2");
  EXPECT_EQ(stored("VarTypes\\ConstSection\\Line Up Equals"), "0");
  EXPECT_TRUE(options::LoadProfile(prefs, "P", controls).empty());
}

TEST_F(ProfileTest, HeaderCommentLines) {
  // Five lines go in first so that the shorter save after it has older lines to leave behind.
  controls.memos["CommentPrgHeaderMemo"] = {"1", "2", "3", "4", "5"};
  save();
  controls.memos["CommentPrgHeaderMemo"] = {"a", std::string(300, 'x'), "c"};
  save();
  EXPECT_EQ(stored("General\\Comments\\Prg Header Comment\\Line Count"), "3");
  // The second save wrote three lines and set the count to 3; Line4 still holds the text of the
  // first save.
  EXPECT_EQ(stored("General\\Comments\\Prg Header Comment\\Line4"), "5");
  load();
  EXPECT_EQ(controls.memos["CommentPrgHeaderMemo"],
            (std::vector<std::string>{"a", std::string(255, 'x'), "c"}));

  // A count of zero or less gives an empty memo. The huge count gives only the five lines that
  // exist: three from the second save and two left from the first.
  for (const char* count : {"0", "-3", "2000000000"}) {
    store("General\\Comments\\Prg Header Comment\\Line Count", count);
    load();
    EXPECT_EQ(controls.memos["CommentPrgHeaderMemo"].size(), std::string_view(count) == "2000000000" ? 5u : 0u)
        << count;
  }
}

TEST_F(ProfileTest, CutLinesKeepWholeCharacters) {
  // 254 bytes plus a two-byte character make 256. A plain cut at 255 would keep half of that
  // character, so the whole character goes and 254 bytes remain.
  std::string line(254, 'x');
  line += "\xC3\xA9";  // two bytes across the 255th
  controls.memos["CommentPrgHeaderMemo"] = {line};
  save();
  EXPECT_EQ(stored("General\\Comments\\Prg Header Comment\\Line0"), std::string(254, 'x'));
}

}  // namespace
