/*
 * Parses variable sections and lays them out at two levels. The section works on its declarations
 * from outside, spacing their commas and lining up their colons, and then emits them; a
 * declaration adds its own colon spacing on top of the padding it was given. LeftSide and
 * Operator, set while parsing, are what the line-up measures and pads.
 */
#include "engine/constructs/declarations/variable_declaration.h"

#include "engine/constructs/declarations/identifier_list.h"
#include "engine/entry/engine_parts.h"
#include "engine/lexer/tokenizer.h"
#include "engine/options/format_options.h"
#include "engine/tree/termination_sets.h"

namespace engine {

using settings::Option;

namespace {
using Declaration = VariableDeclarationIdListWithType;
}  // namespace

// ---- VariableDeclaration ----

void VariableDeclaration::Parse(Token* first, int set) { ParseSection<Declaration>(first, set); }

void VariableDeclaration::Manipulate() {
  const FormatOptions& o = options();
  PlaceSectionKeyword(*this, o.group(settings::Group::Var)[settings::SingleLineOption]);
  if (o.flag(Option::VarCommaModifySpacing)) {
    // The commas are spaced before the line-up because their blanks count in the width of a name
    // list.
    for (Node* n = FirstChild; n; n = n->Next)
      if (!n->IsToken() && static_cast<Construct*>(n)->Id == CON_VARIABLE_DECLARATION_ID_LIST_WITH_TYPE)
        if (IdentifierList* list = static_cast<Declaration*>(n)->List())
          list->SetCommaSpacing(o.value(Option::VarCommaSpacesBefore), o.value(Option::VarCommaSpacesAfter));
  }
  if (o.flag(Option::VarLineUpColons))
    LineUpSection(*this, {Option::VarMinCount, Option::VarMaxSpaces, Option::VarCommentsStop,
                          Option::VarBlanksStop, Option::VarDeclarationIndent, true});
  // Comes last: the line-up assigns the colons' PreSpaces, while a declaration's Manipulate adds
  // to them, so the reverse order would lose the added blanks.
  EmitSection(*this, o.value(Option::VarKeywordIndent), o.value(Option::VarDeclarationIndent));
}

// ---- VariableDeclarationIdListWithType ----

IdentifierList* VariableDeclarationIdListWithType::List() const { return static_cast<IdentifierList*>(LeftSide); }

void VariableDeclarationIdListWithType::Parse(Token* first, int) {
  LeftSide = &ParseChild<IdentifierList>(first, kColonSet);
  Operator = NextCodeToken();  // the list ends only at ":"
  AppendChild(Operator);
  // The type stops before "=", ";" or absolute, and the switch below decides on that token. For
  // "X: Integer = 5;" the children are the list X, ":", the type, "=", the expression 5 and ";".
  ParseChild(CON_TYPE, NextCodeToken(), kEqualSemicolonAbsolute);
  Token* t = NextCodeToken();
  switch (t->Kind) {
    case kKindSemicolon: AppendChild(t); return;
    case kKindEqual:
      AppendChild(t);
      ParseChild(CON_EXPRESSION, NextCodeToken(), kSemicolonSet);
      break;
    case kKindAbsolute: ParseChild<AbsoluteClause>(t, kSemicolonSet); break;
    default:
      Reject(t, "Parsing Error in <Variable Declaration IdList>, unidentifiable token encountered in construct.");
  }
  t = NextCodeToken();
  if (t->Kind != kKindSemicolon)
    Reject(t, "Parsing Error in <Variable Declaration IdList>, SEMICOLON expected but not found.");
  AppendChild(t);
}

void VariableDeclarationIdListWithType::Manipulate() {
  const FormatOptions& o = options();
  if (o.flag(Option::VarColonModifySpacing) && Operator)
    SpaceOperator(*Operator, o.value(Option::VarColonSpacesBefore), o.value(Option::VarColonSpacesAfter));
  EmitChildren();
}

// ---- AbsoluteClause ----

void AbsoluteClause::Parse(Token* first, int set) {
  AppendChild(first);
  Token* name = NextCodeToken();
  if (InTerminationSet(*name, set))
    Reject(name, "Parser Error in <Absolute Clause>, identifier expected but not found.");
  // Only the token after the name tells a variable from segment:offset.
  Tokenizer& tk = tokenizer();
  // The look-ahead passes over newlines and comments, so a ":" on the next line still counts. Both
  // ways out of it reset the tokenizer, which lets the tokens after the name be read again in the
  // normal way: "absolute Buffer;" leaves its ";" to the declaration.
  tk.Mark();
  Token* after;
  do {
    after = LookAheadToken(name);
    if (!after) {
      tk.Reset();
      Reject(name, "Parsing Error in <Absolute Clause>, unexpected end of input.");
    }
  } while (IsNewlineOrComment(*after));
  const bool segment = after->Kind == kKindColon;
  tk.Reset();
  AppendChild(name);
  if (!segment) return;
  AppendChild(NextCodeToken());  // ":"
  AppendChild(NextCodeToken());  // the offset
}

}  // namespace engine
