/*
 * Holds the option table to its rules with loops over every entry, and pins chosen paths, defaults
 * and list texts with spot checks. The loops reach the single values through options() and the
 * group members through groups(), while allPaths() joins both into the full set of path strings.
 * The tests share no state, so they can run in any order. Adding an option or changing which side
 * reads it means updating the expected totals here.
 */
#include "settings/option_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <set>

namespace {

using namespace settings;

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The totals tie together: 78 single values plus 14 groups of 7 members give 176 paths, and 76
// engine-read values plus those 98 members give 174. The two ASSERTs end the test at once when a
// table size is off, since the later sums build on them.
TEST(OptionTable, CountsOfPathsAndReaders) {
  ASSERT_EQ(OptionTable::options().size(), 78u);
  ASSERT_EQ(OptionTable::groups().size(), 14u);

  auto paths = OptionTable::allPaths();
  EXPECT_EQ(paths.size(), 176u);
  // Registry key names compare without regard to case.
  std::set<std::string> unique;
  for (const auto& p : paths) EXPECT_TRUE(unique.insert(lower(p)).second) << "duplicate path " << p;

  int engineReads = 0, dialogWrites = 0, consulted = 0;
  for (const auto& o : OptionTable::options()) {
    engineReads += o.engineReads;
    ++dialogWrites;  // every single value has a control
    consulted += !o.consultedBy.empty();
  }
  // Group members carry no engineReads flag, so each one counts as read. Only those with inDialog
  // add to the dialog's total: 78 single values + 67 members = 145.
  for (const auto& g : OptionTable::groups())
    for (const auto& m : g.members) {
      ++engineReads;
      dialogWrites += m.inDialog;
      consulted += !m.consultedBy.empty();
    }
  EXPECT_EQ(engineReads, 174);
  EXPECT_EQ(dialogWrites, 145);
  EXPECT_EQ(consulted, 123);
}

TEST(OptionTable, PathsAreWellFormed) {
  std::size_t longest = 0;
  std::string longestPath;
  for (const auto& p : OptionTable::allPaths()) {
    EXPECT_FALSE(p.empty());
    EXPECT_NE(p.front(), '\\') << p;
    EXPECT_NE(p.back(), '\\') << p;
    EXPECT_EQ(p.find("\\\\"), std::string::npos) << p;
    if (p.size() > longest) longest = p.size(), longestPath = p;
  }
  // Profile names of up to 190 characters keep every item path within 255.
  EXPECT_EQ(longestPath, "VarTypes\\RecordSection\\Comments Stop Statement Counting");
  // With the section in front, "Settings\" (9) + a name of 190 + a separator + 55 makes exactly
  // 255, so a longer path here would shorten the profile names that fit.
  EXPECT_EQ(longest, 55u);
}

TEST(OptionTable, OnlyTheCommentValuesAreNotReadByTheEngine) {
  for (const auto& o : OptionTable::options()) {
    bool comment = o.path.starts_with("General\\Comments\\");
    // Checks both directions: a comment value marked as read fails, and so does any other value
    // marked as unread.
    EXPECT_EQ(o.engineReads, !comment) << o.path;
    if (!o.engineReads) {
      EXPECT_TRUE(o.consultedBy.empty()) << o.path;
    }
  }
  EXPECT_EQ(OptionTable::option(Option::PrgHeaderComment).kind, Kind::LineList);
}

TEST(OptionTable, DefaultsFitTheirControls) {
  for (const auto& o : OptionTable::options()) {
    switch (o.kind) {
      case Kind::Integer:
        EXPECT_EQ(o.list, ValueList::None) << o.path;
        // An unbounded range holds 0 and 0, so without this test every default other than 0 would
        // be rejected.
        if (o.range.bounded()) {
          EXPECT_GE(o.engineDefault, o.range.low) << o.path;
          EXPECT_LE(o.engineDefault, o.range.high) << o.path;
        }
        break;
      case Kind::Boolean:
        EXPECT_TRUE(o.engineDefault == 0 || o.engineDefault == 1) << o.path;
        break;
      case Kind::ListChoice:
        ASSERT_NE(o.list, ValueList::None) << o.path;
        // A negative default becomes a huge size_t and fails too, so one comparison covers both
        // ends of the list.
        EXPECT_LT(static_cast<std::size_t>(o.engineDefault), OptionTable::listTexts(o.list).size()) << o.path;
        break;
      case Kind::LineList:
        break;
    }
  }
  EXPECT_EQ(OptionTable::option(Option::IndentCharsPerIndent).range.high, 15);
  EXPECT_FALSE(OptionTable::option(Option::VarMaxSpaces).range.bounded());
}

TEST(OptionTable, EngineDefaults) {
  struct Case {
    Option id;
    std::int16_t value;
  } cases[] = {
      {Option::ClassDeclarationIndent, 3}, {Option::ClassScopeIndent, 2},       {Option::VarLineUpColons, 0},
      {Option::RecordLineUpColons, 0},     {Option::ConstLineUpEquals, 0},      {Option::UsesCommaSpacesBefore, 1},
      {Option::ConstEqualSpacesBefore, 1}, {Option::ClassColonSpacesBefore, 1}, {Option::IndentCharsPerIndent, 3},
  };
  for (const auto& c : cases)
    EXPECT_EQ(OptionTable::option(c.id).engineDefault, c.value) << OptionTable::option(c.id).path;
}

TEST(OptionTable, GroupMembers) {
  EXPECT_EQ(OptionTable::memberPath(Group::CaseElse, EndKeyword), "Constructs\\Case\\Else\\Indents\\EndKeyword");
  EXPECT_EQ(OptionTable::memberPath(Group::If, BeginOption), "Constructs\\If\\Indents\\If\\BeginOption");
  // Indexed by GroupMember: the two 1s at positions 3 and 4 belong to Block and SingleLine, so
  // reordering that enum breaks this array.
  std::int16_t defaults[] = {0, 0, 0, 1, 1, 0, 0};
  for (int m = 0; m < kGroupMemberCount; ++m)
    EXPECT_EQ(OptionTable::memberDefault(static_cast<GroupMember>(m)), defaults[m]);

  for (const auto& g : OptionTable::groups())
    for (int m = 0; m < kGroupMemberCount; ++m) {
      const auto& info = g.members[m];
      // An indent must have no list even when the dialog shows it, and an option member outside
      // the dialog must have none either.
      bool option = OptionTable::memberKind(static_cast<GroupMember>(m)) == Kind::ListChoice;
      // Option members in the dialog carry their list, indents a spin.
      EXPECT_EQ(info.list != ValueList::None, info.inDialog && option) << g.prefix << ' ' << m;
      // A list that says "Move to X Line" needs the group's word.
      if (info.list == ValueList::MoveList4 || info.list == ValueList::SingleLineList) {
        EXPECT_FALSE(g.word.empty()) << g.prefix;
      }
    }

  const auto& repeat = OptionTable::group(Group::Repeat);
  EXPECT_EQ(repeat.word, "UNTIL");
  EXPECT_EQ(repeat.members[BeginOption].list, ValueList::MoveList3);
  EXPECT_EQ(repeat.members[BeginOption].label, "Repeat Keyword:");
  EXPECT_FALSE(repeat.members[SingleLine].inDialog);
  const auto& uses = OptionTable::group(Group::Uses);
  EXPECT_EQ(std::count_if(uses.members.begin(), uses.members.end(), [](auto& m) { return m.inDialog; }), 1);
  EXPECT_EQ(uses.members[SingleLineOption].consultedBy, "UsesClause");
}

TEST(OptionTable, ListTexts) {
  using V = std::vector<std::string>;
  EXPECT_EQ(OptionTable::listTexts(ValueList::MoveList4, "IF"),
            (V{"Leave Alone", "Start New Line", "Move to IF Line", "Only Token On Line"}));
  // This list lacks the "Move to X Line" entry, so position 2 means "Only Token On Line" here but
  // "Move to IF Line" in MoveList4. The profile stores positions, so changing a list's order
  // changes what saved settings mean.
  EXPECT_EQ(OptionTable::listTexts(ValueList::MoveList3), (V{"Leave Alone", "Start New Line", "Only Token On Line"}));
  EXPECT_EQ(OptionTable::listTexts(ValueList::SingleLineList, "CONSTANT"),
            (V{"Leave Alone", "Move to Its Own Line", "Move to CONSTANT Line"}));
  EXPECT_EQ(OptionTable::listTexts(ValueList::KeywordConversion),
            (V{"No Change", "Mixed Case", "Upper Case", "Lower Case"}));
  EXPECT_EQ(OptionTable::listTexts(ValueList::IndentCharacter), (V{"Use &Tabs", "Use &Spaces"}));
  EXPECT_EQ(OptionTable::listTexts(ValueList::MailIntegration).size(), 3u);
  EXPECT_EQ(OptionTable::listTexts(ValueList::MailIntegration)[2],
            "Just help me make the message, I will send it myself");
  EXPECT_EQ(lineCountPath("A\\B"), "A\\B\\Line Count");
  EXPECT_EQ(linePath("A\\B", 12), "A\\B\\Line12");
}

}  // namespace
