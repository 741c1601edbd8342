#pragma once
// Layout shared by the declaration sections (uses, const, type, var): the
// line of the section keyword, the indent levels of the keyword and of the
// declarations, and the line-up of an operator of consecutive declarations.

#include <cstdint>

#include "engine/constructs/declarations/declaration_construct.h"
#include "engine/tree/layout.h"
#include "settings/option_ids.h"

namespace engine {

// Starts the section keyword (the section's first child) on a line of its
// own by its SingleLineOption: 1 "Start New Line" breaks before it, 2 "Only
// Token On Line" also after it. The keyword is then written at its
// indentation, as it would be had it begun the line in the source, so a
// second run gives the same text.
void PlaceSectionKeyword(Construct& section, std::int16_t option);

// Emits the keyword keywordIndent levels and every other child
// declarationIndent levels deeper than the text around the section.
void EmitSection(Construct& section, std::int16_t keywordIndent, std::int16_t declarationIndent);

// A declaration whose operator (":" or "=") lines up with those of the
// declarations around it, at the width of its left side's last line.
class AlignedDeclaration : public DeclarationConstruct {
 public:
  using DeclarationConstruct::DeclarationConstruct;

  Construct* LeftSide = nullptr;
  Token* Operator = nullptr;
};

// The options of a section's line-up.
struct SectionLineUp {
  settings::Option MinCount;
  settings::Option MaxSpaces;
  settings::Option CommentsStop;
  settings::Option BlanksStop;
  settings::Option DeclarationIndent;
  // The left side keeps the source columns of its continuation lines.
  bool KeepsSourceColumns;
};

// Lines up the groups of consecutive member declarations among the section's
// children. Unlike statements, a declaration holds its own ";", so the line
// break that ends its line directly follows it; any other newline (a blank
// line, or the break after a comment) ends a group when blanks stop the
// counting.
void LineUpDeclarations(Construct& section, const LineUpRule& rule);

// The same for the aligned declarations of a section, by its options: each
// is measured by its left side's last line as written.
void LineUpSection(Construct& section, const SectionLineUp& lineUp);

// The indentation in columns of a section's declarations, declarationIndent
// levels below the current level.
std::int32_t DeclarationIndentColumns(std::int16_t declarationIndent);

// Spaces an operator by a Modify Spacing rule: before is added to what a
// line-up gave the operator, after goes to the node that follows it (the
// first token of a construct there, a line break too). -1 keeps a side as
// written.
void SpaceOperator(Token& op, std::int16_t before, std::int16_t after);

// The width of the last line that the construct's direct children write,
// counted from the indentation of the declarations. A token that begins a
// line counts the blanks it is written with after that indentation: those of
// its source indentation beyond it where the construct keeps the source
// columns of its continuation lines (an identifier list), none otherwise;
// a comment over lines, its last line as written there. Measured so, a
// name list over several lines lines up as it is written and measures the
// same when the output is formatted again.
std::int16_t WrittenLastLineWidth(const Construct& c, std::int32_t indentColumns, bool keepsSourceColumns);

}  // namespace engine
