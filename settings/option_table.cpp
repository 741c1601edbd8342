/*
 * Holds the fixed description of a formatting profile: one row for each single option and one for
 * each indent group, built at compile time by small helper functions. Both tables are laid out in
 * the order of their enums, and static assertions stop the build when a row is out of place.
 * OptionTable hands out views of the tables and derives the rest from them: member paths,
 * defaults, kinds, the texts of choice lists and the full list of paths. The line list paths at
 * the end are what the text item functions use for multi-line values.
 */
#include "settings/option_table.h"

namespace settings {
namespace {

// Used by the indent levels and by the If\Else indent; negative values are within the range.
constexpr Range kIndent{-5, 5};
// Bounds the minimum counts of the five line-up features, which all default to 2.
constexpr Range kCount{1, 25};
// Bounds the space counts before and after an operator, which default to 1. The range starts at
// -1, so code taking these values must be ready for a negative number.
constexpr Range kSpaces{-1, 10};
// Equal ends stand for no limit, not for a range holding only 0: the maximum space counts use it
// with a default of 50, which would lie outside such a range.
constexpr Range kNoBounds{0, 0};

// The helpers below all end here, so a new field in OptionInfo needs a change in this one place.
// Rows start out as read by the engine; notRead turns that off.
constexpr OptionInfo make(Option id, std::string_view path, Kind kind, std::int16_t def, Range range,
                          ValueList list, bool hidden, std::string_view by) {
  return OptionInfo{id, path, kind, def, range, list, hidden, true, by};
}
// Integer rows are never hidden and have no list, so the caller supplies only the default, the
// range and the by text.
constexpr OptionInfo number(Option id, std::string_view path, std::int16_t def, Range range, std::string_view by) {
  return make(id, path, Kind::Integer, def, range, ValueList::None, false, by);
}
// The default is 0 or 1, in the same integer field that the other kinds use. The range is left
// empty because it has no use for a Boolean.
constexpr OptionInfo check(Option id, std::string_view path, std::int16_t def, std::string_view by) {
  return make(id, path, Kind::Boolean, def, {}, ValueList::None, false, by);
}
// A hidden Boolean carries no by text.
constexpr OptionInfo hiddenCheck(Option id, std::string_view path, std::int16_t def) {
  return make(id, path, Kind::Boolean, def, {}, ValueList::None, true, {});
}
// The default is a position in the list, counted from 0: IndentCharacter's 1 selects "Use
// &Spaces". Unlike number and check, this helper leaves hidden to the caller, because
// IndentCharacter is a hidden choice while the other two choices are not.
constexpr OptionInfo choice(Option id, std::string_view path, std::int16_t def, ValueList list, bool hidden,
                            std::string_view by) {
  return make(id, path, Kind::ListChoice, def, {}, list, hidden, by);
}
// Takes the row by value, changes the copy and returns it, so it can wrap any of the helpers above
// within the constant table.
constexpr OptionInfo notRead(OptionInfo o) {
  o.engineReads = false;
  return o;
}

using O = Option;

// Texts for the by column, named once so that rows sharing one cannot differ in spelling. A
// section may need several: the variable rows use kVarDecl for indents and line-up, but kVarIds
// for the spacing around commas and colons.
constexpr std::string_view kVarDecl = "VariableDeclaration";
constexpr std::string_view kVarIds = "VariableDeclarationIdListWithType";
constexpr std::string_view kClassType = "ClassType";
constexpr std::string_view kField = "FieldDefinition";
constexpr std::string_view kComponents = "ComponentList";
constexpr std::string_view kRecord = "RecordType";
constexpr std::string_view kFieldList = "FieldList";
constexpr std::string_view kRecordField = "FieldListIdListWithType";
constexpr std::string_view kConstDecl = "ConstantDeclaration";
constexpr std::string_view kConstAssign = "ConstantDeclarationAssignment";
constexpr std::string_view kLineUp = "LineUpAssignments";
constexpr std::string_view kAssign = "AssignmentStatement";

// Row order must follow Option, because the index serves as the id. A row left out or moved shifts
// its neighbours and fails the assertion below. The path is the address of the stored value, so
// editing one makes existing profiles read as if the option were missing. PrgHeaderComment calls
// make directly, as the only row whose kind is LineList; its path is the base under which the
// count and the lines are stored.
constexpr std::array<OptionInfo, kOptionCount> kOptions = {{
    choice(O::KeywordConversion, "General\\Keyword Conversion", 0, ValueList::KeywordConversion, false, "Token"),
    choice(O::IndentCharacter, "General\\Indent Character", 1, ValueList::IndentCharacter, true, {}),
    number(O::IndentCharsPerIndent, "General\\Indent Chars/Indent", 3, {0, 15}, "OutputManager"),
    hiddenCheck(O::PreserveVariableCase, "General\\Preserve Variable Case", 1),
    hiddenCheck(O::SpaceBeforeEveryOperator, "General\\Space Before Every Operator", 0),
    hiddenCheck(O::SpaceAfterEveryOperator, "General\\Space After Every Operator", 0),
    notRead(hiddenCheck(O::UsePrgHeaderComment, "General\\Comments\\Use Prg Header Comment", 0)),
    notRead(make(O::PrgHeaderComment, "General\\Comments\\Prg Header Comment", Kind::LineList, 0, {},
                 ValueList::None, true, {})),

    hiddenCheck(O::IfEncloseExpression, "Constructs\\If\\Enclose Expression In Parenthesis", 0),
    hiddenCheck(O::WhileEncloseExpression, "Constructs\\While\\Enclose Expression In Parenthesis", 0),
    hiddenCheck(O::WithEncloseExpression, "Constructs\\With\\Enclose Expression In Parenthesis", 0),
    hiddenCheck(O::ForEncloseExpression, "Constructs\\For\\Enclose Expression In Parenthesis", 0),
    hiddenCheck(O::RepeatEncloseExpression, "Constructs\\Repeat\\Enclose Expression In Parenthesis", 0),
    hiddenCheck(O::CaseEncloseExpression, "Constructs\\Case\\Enclose Expression In Parenthesis", 0),
    number(O::IfElse, "Constructs\\If\\Indents\\If\\Else", 0, kIndent, "IfStatement"),
    choice(O::IfElseOption, "Constructs\\If\\Indents\\If\\Else Option", 0, ValueList::MoveList3, false,
           "IfStatement"),
    check(O::AssignmentLineUp, "Constructs\\Assignment\\Line Up Assignments", 0,
          "CompoundStatement, ExceptionBlock, InitializationBlock, FinalizationBlock, RepeatStatement, "
          "TryStatement"),
    number(O::AssignmentMinCount, "Constructs\\Assignment\\Min Number of Assignments", 2, kCount, kLineUp),
    number(O::AssignmentMaxSpaces, "Constructs\\Assignment\\Max Number of Spaces", 50, kNoBounds, kLineUp),
    check(O::AssignmentCommentsStop, "Constructs\\Assignment\\Comments Stop Statement Counting", 0, kLineUp),
    check(O::AssignmentBlanksStop, "Constructs\\Assignment\\Blanks Stop Statement Counting", 0, kLineUp),
    check(O::AssignmentModifySpacing, "Constructs\\Assignment\\Modify Spacing", 0, kAssign),
    number(O::AssignmentSpacesBefore, "Constructs\\Assignment\\Num Spaces Before Operator", 1, kSpaces, kAssign),
    number(O::AssignmentSpacesAfter, "Constructs\\Assignment\\Num Spaces After Operator", 1, kSpaces, kAssign),

    number(O::VarKeywordIndent, "VarTypes\\VarSection\\Keyword Indent Level", 0, kIndent, kVarDecl),
    number(O::VarDeclarationIndent, "VarTypes\\VarSection\\Declaration Indent Level", 1, kIndent, kVarDecl),
    check(O::VarLineUpColons, "VarTypes\\VarSection\\Line Up Colons", 0, kVarDecl),
    number(O::VarMinCount, "VarTypes\\VarSection\\Min Number of Variables", 2, kCount, kVarDecl),
    number(O::VarMaxSpaces, "VarTypes\\VarSection\\Max Number of Spaces", 50, kNoBounds, kVarDecl),
    check(O::VarCommentsStop, "VarTypes\\VarSection\\Comments Stop Statement Counting", 0, kVarDecl),
    check(O::VarBlanksStop, "VarTypes\\VarSection\\Blanks Stop Statement Counting", 0, kVarDecl),
    check(O::VarCommaModifySpacing, "VarTypes\\VarSection\\Comma\\Modify Spacing", 0, kVarIds),
    number(O::VarCommaSpacesBefore, "VarTypes\\VarSection\\Comma\\Num Spaces Before Operator", 1, kSpaces, kVarIds),
    number(O::VarCommaSpacesAfter, "VarTypes\\VarSection\\Comma\\Num Spaces After Operator", 1, kSpaces, kVarIds),
    check(O::VarColonModifySpacing, "VarTypes\\VarSection\\Colon\\Modify Spacing", 0, kVarIds),
    number(O::VarColonSpacesBefore, "VarTypes\\VarSection\\Colon\\Num Spaces Before Operator", 1, kSpaces, kVarIds),
    number(O::VarColonSpacesAfter, "VarTypes\\VarSection\\Colon\\Num Spaces After Operator", 1, kSpaces, kVarIds),

    // The record type places its keywords and fields; its field list lines
    // up the colons of the fields that begin their lines.
    number(O::RecordKeywordIndent, "VarTypes\\RecordSection\\Keyword Indent Level", 0, kIndent, kRecord),
    number(O::RecordDeclarationIndent, "VarTypes\\RecordSection\\Declaration Indent Level", 1, kIndent, kRecord),
    check(O::RecordLineUpColons, "VarTypes\\RecordSection\\Line Up Colons", 0, kFieldList),
    number(O::RecordMinCount, "VarTypes\\RecordSection\\Min Number of Elements", 2, kCount, kFieldList),
    number(O::RecordMaxSpaces, "VarTypes\\RecordSection\\Max Number of Spaces", 50, kNoBounds, kFieldList),
    check(O::RecordCommentsStop, "VarTypes\\RecordSection\\Comments Stop Statement Counting", 0, kFieldList),
    check(O::RecordBlanksStop, "VarTypes\\RecordSection\\Blanks Stop Statement Counting", 0, kFieldList),
    check(O::RecordColonModifySpacing, "VarTypes\\RecordSection\\Colon\\Modify Spacing", 0, kRecordField),
    number(O::RecordColonSpacesBefore, "VarTypes\\RecordSection\\Colon\\Num Spaces Before Operator", 1, kSpaces,
           kRecordField),
    number(O::RecordColonSpacesAfter, "VarTypes\\RecordSection\\Colon\\Num Spaces After Operator", 1, kSpaces,
           kRecordField),

    number(O::ClassDeclarationIndent, "VarTypes\\ClassSection\\Declaration Indent Level", 3, kIndent, kClassType),
    number(O::ClassScopeIndent, "VarTypes\\ClassSection\\Scope Indent Level", 2, kIndent, kClassType),
    number(O::ClassKeywordEndIndent, "VarTypes\\ClassSection\\Keyword End Indent Level", 0, kIndent, kClassType),
    check(O::ClassLineUpColons, "VarTypes\\ClassSection\\Line Up Colons", 0, kComponents),
    number(O::ClassMinCount, "VarTypes\\ClassSection\\Min Number of Statements", 2, kCount, kComponents),
    number(O::ClassMaxSpaces, "VarTypes\\ClassSection\\Max Number of Spaces", 50, kNoBounds, kComponents),
    check(O::ClassCommentsStop, "VarTypes\\ClassSection\\Comments Stop Statement Counting", 0, kComponents),
    check(O::ClassBlanksStop, "VarTypes\\ClassSection\\Blanks Stop Statement Counting", 0, kComponents),
    check(O::ClassCommaModifySpacing, "VarTypes\\ClassSection\\Comma\\Modify Spacing", 0, kField),
    number(O::ClassCommaSpacesBefore, "VarTypes\\ClassSection\\Comma\\Num Spaces Before Operator", 1, kSpaces, kField),
    number(O::ClassCommaSpacesAfter, "VarTypes\\ClassSection\\Comma\\Num Spaces After Operator", 1, kSpaces, kField),
    check(O::ClassColonModifySpacing, "VarTypes\\ClassSection\\Colon\\Modify Spacing", 0, kField),
    number(O::ClassColonSpacesBefore, "VarTypes\\ClassSection\\Colon\\Num Spaces Before Operator", 1, kSpaces, kField),
    number(O::ClassColonSpacesAfter, "VarTypes\\ClassSection\\Colon\\Num Spaces After Operator", 1, kSpaces, kField),

    number(O::ConstKeywordIndent, "VarTypes\\ConstSection\\Keyword Indent Level", 0, kIndent, kConstDecl),
    number(O::ConstDeclarationIndent, "VarTypes\\ConstSection\\Declaration Indent Level", 1, kIndent, kConstDecl),
    check(O::ConstLineUpEquals, "VarTypes\\ConstSection\\Line Up Equals", 0, kConstDecl),
    number(O::ConstMinCount, "VarTypes\\ConstSection\\Min Number of Elements", 2, kCount, kConstDecl),
    number(O::ConstMaxSpaces, "VarTypes\\ConstSection\\Max Number of Spaces", 50, kNoBounds, kConstDecl),
    check(O::ConstCommentsStop, "VarTypes\\ConstSection\\Comments Stop Statement Counting", 0, kConstDecl),
    check(O::ConstBlanksStop, "VarTypes\\ConstSection\\Blanks Stop Statement Counting", 0, kConstDecl),
    check(O::ConstEqualModifySpacing, "VarTypes\\ConstSection\\Equal\\Modify Spacing", 0, kConstAssign),
    number(O::ConstEqualSpacesBefore, "VarTypes\\ConstSection\\Equal\\Num Spaces Before Operator", 1, kSpaces,
           kConstAssign),
    number(O::ConstEqualSpacesAfter, "VarTypes\\ConstSection\\Equal\\Num Spaces After Operator", 1, kSpaces,
           kConstAssign),

    number(O::TypeKeywordIndent, "VarTypes\\TypeSection\\Keyword Indent Level", 0, kIndent, "TypeDeclaration"),
    number(O::TypeDeclarationIndent, "VarTypes\\TypeSection\\Declaration Indent Level", 1, kIndent, "TypeDeclaration"),

    number(O::UsesKeywordIndent, "Segments\\Uses\\Keyword Indent Level", 0, kIndent, "UsesClause"),
    number(O::UsesDeclarationIndent, "Segments\\Uses\\Declaration Indent Level", 1, kIndent, "UsesClause"),
    check(O::UsesCommaModifySpacing, "Segments\\Uses\\Comma\\Modify Spacing", 0, "UsesClause"),
    number(O::UsesCommaSpacesBefore, "Segments\\Uses\\Comma\\Num Spaces Before Operator", 1, kSpaces, "UsesClause"),
    number(O::UsesCommaSpacesAfter, "Segments\\Uses\\Comma\\Num Spaces After Operator", 1, kSpaces, "UsesClause"),
}};

// Group members.
constexpr MemberInfo in(ValueList list, std::string_view by, std::string_view label = {}) {
  // The leading true says that the group has this member. The list gives the texts to choose from,
  // and an empty label means that the row supplies no caption of its own.
  return MemberInfo{true, list, label, by};
}
// A number member: present, but with no list.
constexpr MemberInfo spin(std::string_view by, std::string_view label = {}) {
  return MemberInfo{true, ValueList::None, label, by};
}
// Fills the place of a member the group does not have. The place must stay, since members are
// found by position; its path is still listed by allPaths.
constexpr MemberInfo none(std::string_view by = {}) { return MemberInfo{false, ValueList::None, {}, by}; }

constexpr std::string_view kCompound = "CompoundStatement";
constexpr std::string_view kStatement = "Statement";

// The groups of the statements with a body: if, else, while, with, for.
constexpr GroupInfo bodyGroup(Group id, std::string_view prefix, std::string_view word, std::string_view endBy) {
  // The seven entries follow GroupMember: BeginOption, EndOption, SingleLineOption, Block,
  // SingleLine, BeginKeyword, EndKeyword. The word completes the "Move to ... Line" choice, which
  // only the first and third lists contain. Of the by texts, only that of EndOption differs
  // between the statements, so it alone is a parameter.
  return GroupInfo{id, prefix, word,
                   {in(ValueList::MoveList4, kCompound), in(ValueList::MoveList3, endBy),
                    in(ValueList::SingleLineList, kStatement), spin(kCompound), spin(kStatement), spin(kCompound),
                    spin(kCompound)}};
}
// The case constants and the case else part.
constexpr GroupInfo caseLimbGroup(Group id, std::string_view prefix, std::string_view word) {
  // Same lists and members as bodyGroup, but EndOption names the compound statement alone and
  // SingleLineOption has no by text.
  return GroupInfo{id, prefix, word,
                   {in(ValueList::MoveList4, kCompound), in(ValueList::MoveList3, kCompound),
                    in(ValueList::SingleLineList, {}), spin(kCompound), spin(kStatement), spin(kCompound),
                    spin(kCompound)}};
}
// The declaration sections use only SingleLineOption, for their keyword.
constexpr GroupInfo sectionGroup(Group id, std::string_view prefix, std::string_view label, std::string_view by) {
  // No word is needed, as MoveList3 has no "Move to ... Line" choice. The label is needed because
  // SingleLineOption here places the section's keyword, which the member's name does not tell.
  return GroupInfo{id, prefix, {},
                   {none(), none(), in(ValueList::MoveList3, by, label), none(), none(), none(), none()}};
}

constexpr std::string_view kRepeat = "RepeatStatement";
constexpr std::string_view kCase = "CaseStatement";

// Row order must follow Group. Repeat, Begin and Case are written out because they fit none of the
// helpers. Repeat and Case put fixed members to other uses, told by the labels: in Repeat,
// BeginOption is for the repeat keyword, EndOption for until and SingleLineOption for the until
// expression; in Case, BeginOption is for the else keyword and SingleLineOption for the constants.
// Repeat's word is UNTIL, so its third list offers "Move to UNTIL Line".
constexpr std::array<GroupInfo, kGroupCount> kGroups = {{
    bodyGroup(Group::If, "Constructs\\If\\Indents\\If", "IF", "CompoundStatement, IfStatement"),
    bodyGroup(Group::Else, "Constructs\\If\\Indents\\Else", "ELSE", "CompoundStatement, IfStatement"),
    bodyGroup(Group::While, "Constructs\\While\\Indents", "WHILE", "CompoundStatement, WhileStatement"),
    bodyGroup(Group::With, "Constructs\\With\\Indents", "WITH", "CompoundStatement, WithStatement"),
    bodyGroup(Group::For, "Constructs\\For\\Indents", "FOR", "CompoundStatement, ForStatement"),
    GroupInfo{Group::Repeat, "Constructs\\Repeat\\Indents", "UNTIL",
              {in(ValueList::MoveList3, kRepeat, "Repeat Keyword:"), in(ValueList::MoveList3, kRepeat, "Until Keyword:"),
               in(ValueList::SingleLineList, {}, "Until Expression:"), spin(kRepeat), none(), none(), none()}},
    GroupInfo{Group::Begin, "Constructs\\Begin\\Indents", {},
              {in(ValueList::MoveList3, {}), in(ValueList::MoveList3, {}), none(), spin({}), none(), spin({}),
               spin({})}},
    GroupInfo{Group::Case, "Constructs\\Case\\Indents", {},
              {in(ValueList::MoveList3, kCase, "Else Keyword:"), in(ValueList::MoveList3, kCase, "End Keyword:"),
               in(ValueList::MoveList3, {}, "Constants:"), spin(kCase, "Constants:"), none(),
               spin(kCase, "Else Keyword:"), none()}},
    caseLimbGroup(Group::CaseConstants, "Constructs\\Case\\Constants\\Indents", "CONSTANT"),
    caseLimbGroup(Group::CaseElse, "Constructs\\Case\\Else\\Indents", "ELSE"),
    sectionGroup(Group::Var, "VarTypes\\VarSection\\Var\\Indents", "Var Keyword:", kVarDecl),
    sectionGroup(Group::Type, "VarTypes\\TypeSection\\Type\\Indents", "Type Keyword:", {}),
    sectionGroup(Group::Const, "VarTypes\\ConstSection\\Const\\Indents", "Const Keyword:", kConstDecl),
    sectionGroup(Group::Uses, "Segments\\Uses\\Uses\\Indents", "Uses Keyword:", "UsesClause"),
}};

template <std::size_t N, typename T>
constexpr bool indexedById(const std::array<T, N>& table) {
  // Compares each row's id with its index; the cast is needed because the ids are scoped enums,
  // which do not convert to integers by themselves. An empty table passes.
  for (std::size_t i = 0; i < N; ++i)
    if (static_cast<std::size_t>(table[i].id) != i) return false;
  return true;
}
// Fails the build instead of letting a lookup by index return another option's row.
static_assert(indexedById(kOptions), "option table out of Option order");
// Swapping the Var and Type rows, for example, would put id 11 at index 10 and stop the build
// here.
static_assert(indexedById(kGroups), "group table out of Group order");

// Order must follow GroupMember. The assertions above do not cover this array, so it has to be
// kept in step by hand. The names are the last part of stored paths, and changing one would make
// existing profiles lose that value.
constexpr std::array<std::string_view, kGroupMemberCount> kMemberNames = {
    "BeginOption", "EndOption", "SingleLineOption", "Block", "SingleLine", "BeginKeyword", "EndKeyword"};

}  // namespace

// The span refers to a constant with static storage, so it stays valid for the whole run and needs
// no copy.
std::span<const OptionInfo> OptionTable::options() { return kOptions; }
std::span<const GroupInfo> OptionTable::groups() { return kGroups; }

// Indexes without a check: m must be a real member, below kGroupMemberCount.
std::string_view OptionTable::memberName(GroupMember m) { return kMemberNames[m]; }

// The body indents Block and SingleLine default to one level. For the list members 0 is "Leave
// Alone", and for the two keyword indents it is no extra indent.
std::int16_t OptionTable::memberDefault(GroupMember m) { return (m == Block || m == SingleLine) ? 1 : 0; }

// Relies on the enum order: BeginOption, EndOption and SingleLineOption come first and are the
// choices, and everything from Block on is a number. A new choice member must go before Block. The
// answer depends on the member alone, so it is given even for a group that lacks it.
Kind OptionTable::memberKind(GroupMember m) { return m <= SingleLineOption ? Kind::ListChoice : Kind::Integer; }

// Joins the group's prefix and the member's name: While and Block give
// "Constructs\While\Indents\Block".
std::string OptionTable::memberPath(Group g, GroupMember m) {
  std::string path(group(g).prefix);
  path += '\\';
  path += memberName(m);
  return path;
}

std::vector<std::string> OptionTable::listTexts(ValueList list, std::string_view word) {
  // Built for every call but used only by MoveList4 and SingleLineList: the word "WHILE" gives
  // "Move to WHILE Line". The other lists ignore the word, so callers may pass an empty one for
  // them.
  std::string moveTo = "Move to " + std::string(word) + " Line";
  // The position of a text is the stored number, so the order is part of the profile format. The
  // same number differs between lists: 2 is the move to the construct's line in MoveList4 and
  // SingleLineList, but "Only Token On Line" in MoveList3.
  switch (list) {
    case ValueList::None:
      return {};
    case ValueList::KeywordConversion:
      return {"No Change", "Mixed Case", "Upper Case", "Lower Case"};
    case ValueList::IndentCharacter:
      return {"Use &Tabs", "Use &Spaces"};
    case ValueList::MoveList4:
      return {"Leave Alone", "Start New Line", moveTo, "Only Token On Line"};
    case ValueList::MoveList3:
      return {"Leave Alone", "Start New Line", "Only Token On Line"};
    case ValueList::SingleLineList:
      return {"Leave Alone", "Move to Its Own Line", moveTo};
    case ValueList::MailIntegration:
      return {"Use MAPI - Totally Automatic", "Use HTTP type Mail - Partially Automatic",
              "Just help me make the message, I will send it myself"};
  }
  // A value that matches no case gives no texts.
  return {};
}

std::vector<std::string> OptionTable::allPaths() {
  std::vector<std::string> paths;
  // Single options come first, in table order, then the seven members of each group: 78 + 14 * 7 =
  // 176 paths. Members that a group lacks are included, and a line list appears only by its base
  // path, without its count or lines.
  for (const auto& o : kOptions) paths.emplace_back(o.path);
  for (const auto& g : kGroups)
    for (int m = 0; m < kGroupMemberCount; ++m) paths.push_back(memberPath(g.id, static_cast<GroupMember>(m)));
  return paths;
}

// The name has a space before "Count", while the lines are named without one, so the count can
// never clash with a numbered line.
std::string lineCountPath(std::string_view path) { return std::string(path) + "\\Line Count"; }

// Numbering starts at 0 in the callers that write and read lists, so a list of three lines uses
// Line0 to Line2. The number is not padded: the eleventh line is Line10.
std::string linePath(std::string_view path, int n) { return std::string(path) + "\\Line" + std::to_string(n); }

}  // namespace settings
