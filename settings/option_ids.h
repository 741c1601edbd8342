#pragma once
// Identifiers of every value of a formatting profile. The option table
// (option_table.h) gives each its path, kind, defaults and range; the engine's
// FormatOptions and the options program address values by these ids.

#include <cstdint>

namespace settings {

enum class Option : std::uint8_t {
  // General
  KeywordConversion,         // "General\Keyword Conversion"
  IndentCharacter,           // "General\Indent Character"
  IndentCharsPerIndent,      // "General\Indent Chars/Indent"
  PreserveVariableCase,      // "General\Preserve Variable Case"
  SpaceBeforeEveryOperator,  // "General\Space Before Every Operator"
  SpaceAfterEveryOperator,   // "General\Space After Every Operator"
  UsePrgHeaderComment,       // "General\Comments\Use Prg Header Comment"
  PrgHeaderComment,          // "General\Comments\Prg Header Comment" (line list)

  // Constructs
  IfEncloseExpression,       // "Constructs\If\Enclose Expression In Parenthesis"
  WhileEncloseExpression,
  WithEncloseExpression,
  ForEncloseExpression,
  RepeatEncloseExpression,
  CaseEncloseExpression,
  IfElse,                    // "Constructs\If\Indents\If\Else"
  IfElseOption,              // "Constructs\If\Indents\If\Else Option"
  AssignmentLineUp,          // "Constructs\Assignment\Line Up Assignments"
  AssignmentMinCount,        // "...\Min Number of Assignments"
  AssignmentMaxSpaces,       // "...\Max Number of Spaces"
  AssignmentCommentsStop,    // "...\Comments Stop Statement Counting"
  AssignmentBlanksStop,      // "...\Blanks Stop Statement Counting"
  AssignmentModifySpacing,   // "...\Modify Spacing"
  AssignmentSpacesBefore,    // "...\Num Spaces Before Operator"
  AssignmentSpacesAfter,     // "...\Num Spaces After Operator"

  // VarTypes\VarSection
  VarKeywordIndent, VarDeclarationIndent, VarLineUpColons, VarMinCount, VarMaxSpaces,
  VarCommentsStop, VarBlanksStop,
  VarCommaModifySpacing, VarCommaSpacesBefore, VarCommaSpacesAfter,
  VarColonModifySpacing, VarColonSpacesBefore, VarColonSpacesAfter,

  // VarTypes\RecordSection
  RecordKeywordIndent, RecordDeclarationIndent, RecordLineUpColons, RecordMinCount, RecordMaxSpaces,
  RecordCommentsStop, RecordBlanksStop,
  RecordColonModifySpacing, RecordColonSpacesBefore, RecordColonSpacesAfter,

  // VarTypes\ClassSection
  ClassDeclarationIndent, ClassScopeIndent, ClassKeywordEndIndent, ClassLineUpColons, ClassMinCount,
  ClassMaxSpaces, ClassCommentsStop, ClassBlanksStop,
  ClassCommaModifySpacing, ClassCommaSpacesBefore, ClassCommaSpacesAfter,
  ClassColonModifySpacing, ClassColonSpacesBefore, ClassColonSpacesAfter,

  // VarTypes\ConstSection
  ConstKeywordIndent, ConstDeclarationIndent, ConstLineUpEquals, ConstMinCount, ConstMaxSpaces,
  ConstCommentsStop, ConstBlanksStop,
  ConstEqualModifySpacing, ConstEqualSpacesBefore, ConstEqualSpacesAfter,

  // VarTypes\TypeSection
  TypeKeywordIndent, TypeDeclarationIndent,

  // Segments\Uses
  UsesKeywordIndent, UsesDeclarationIndent,
  UsesCommaModifySpacing, UsesCommaSpacesBefore, UsesCommaSpacesAfter,

  Count
};
inline constexpr int kOptionCount = static_cast<int>(Option::Count);  // 78

enum class Group : std::uint8_t {
  If,             // "Constructs\If\Indents\If"
  Else,           // "Constructs\If\Indents\Else"
  While,          // "Constructs\While\Indents"
  With,           // "Constructs\With\Indents"
  For,            // "Constructs\For\Indents"
  Repeat,         // "Constructs\Repeat\Indents"
  Begin,          // "Constructs\Begin\Indents"
  Case,           // "Constructs\Case\Indents"
  CaseConstants,  // "Constructs\Case\Constants\Indents"
  CaseElse,       // "Constructs\Case\Else\Indents"
  Var,            // "VarTypes\VarSection\Var\Indents"
  Type,           // "VarTypes\TypeSection\Type\Indents"
  Const,          // "VarTypes\ConstSection\Const\Indents"
  Uses,           // "Segments\Uses\Uses\Indents"
  Count
};
inline constexpr int kGroupCount = static_cast<int>(Group::Count);  // 14

// Members of an IndentGroup, in the order both sides hold them.
enum GroupMember : std::uint8_t {
  BeginOption, EndOption, SingleLineOption, Block, SingleLine, BeginKeyword, EndKeyword,
  kGroupMemberCount
};

// Positions in the line-moving lists.
enum MoveChoice : std::int16_t {
  LeaveAlone = 0,
  StartNewLine = 1,
  // MoveList4: 2 moves to the construct's line, 3 is "Only Token On Line".
  MoveToConstructLine = 2,
  OnlyTokenOnLine4 = 3,
  // MoveList3: 2 is "Only Token On Line".
  OnlyTokenOnLine3 = 2,
  // SingleLineList: 1 is "Move to Its Own Line", 2 moves to the construct's line.
  MoveToOwnLine = 1,
};

}  // namespace settings
