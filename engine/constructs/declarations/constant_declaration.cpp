#include "engine/constructs/declarations/constant_declaration.h"

#include "engine/entry/engine_parts.h"
#include "engine/options/format_options.h"
#include "engine/tree/termination_sets.h"

namespace engine {

using settings::Option;

void ConstantDeclaration::Parse(Token* first, int set) { ParseSection<ConstantDeclarationAssignment>(first, set); }

void ConstantDeclaration::Manipulate() {
  const FormatOptions& o = options();
  PlaceSectionKeyword(*this, o.group(settings::Group::Const)[settings::SingleLineOption]);
  // The left sides' continuation lines are written at the declarations'
  // indentation.
  if (o.flag(Option::ConstLineUpEquals))
    LineUpSection(*this, {Option::ConstMinCount, Option::ConstMaxSpaces, Option::ConstCommentsStop,
                          Option::ConstBlanksStop, Option::ConstDeclarationIndent, false});
  EmitSection(*this, o.value(Option::ConstKeywordIndent), o.value(Option::ConstDeclarationIndent));
}

// The left side and the value are expressions: they count brackets, so a
// typed constant's type and an array or record value may hold "=" and ";".
void ConstantDeclarationAssignment::Parse(Token* first, int) {
  LeftSide = &ParseChild(CON_EXPRESSION, first, kEqualSet);
  Operator = NextCodeToken();  // the left side ends only at "="
  AppendChild(Operator);
  ParseChild(CON_EXPRESSION, NextCodeToken(), kSemicolonSet);
  AppendChild(NextCodeToken());  // the value ends only at ";"
}

void ConstantDeclarationAssignment::Manipulate() {
  const FormatOptions& o = options();
  if (o.flag(Option::ConstEqualModifySpacing) && Operator)
    SpaceOperator(*Operator, o.value(Option::ConstEqualSpacesBefore), o.value(Option::ConstEqualSpacesAfter));
  EmitChildren();
}

}  // namespace engine
