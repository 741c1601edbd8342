/*
 * Reads the fields and methods of a class body and sets the spacing of the fields.
 * FieldDefinition::Parse keeps pointers to the names and the colon, and the layout methods work
 * through them, so they have an effect only after parsing. A field ends with its own semicolon,
 * whereas a method looks one token further for directives and gives that token back when it is
 * none.
 */
#include "engine/constructs/types/class_members.h"

#include "engine/constructs/declarations/identifier_list.h"
#include "engine/constructs/declarations/section_layout.h"
#include "engine/constructs/types/field_colons.h"
#include "engine/constructs/types/type.h"
#include "engine/constructs/types/type_parsing.h"
#include "engine/entry/engine_parts.h"
#include "engine/lexer/tokenizer.h"
#include "engine/options/format_options.h"
#include "engine/tree/layout.h"
#include "engine/tree/termination_sets.h"

namespace engine {

using settings::Option;

void FieldDefinition::Parse(Token* first, int) {
  Token* t = CodeToken(first);
  if (t->Kind == kKindColon) Reject(t, "Parsing Error in <Field Definition>, identifier list expected but not found.");
  // The list stops at the colon without keeping it, so the next read returns the colon. The cast
  // holds as long as this id builds an IdentifierList.
  Names = &static_cast<IdentifierList&>(ParseChild(CON_IDENTIFIER_LIST, t, kColonSet));
  t = NextCodeToken();
  if (t->Kind != kKindColon) Reject(t, "Parsing Error in <Field Definition>, colon token expected but not found.");
  AppendChild(t);
  Colon = t;
  // The type gets the semicolon set, not the caller's set, since the semicolon belongs to the
  // field and is required even before end.
  ParseChild<Type>(NextCodeToken(), kSemicolonSet);
  t = NextCodeToken();
  if (t->Kind != kKindSemicolon) Reject(t, "Parsing Error in <Field Definition>, semicolon token expected but not found.");
  AppendChild(t);
}

void FieldDefinition::SetCommaSpacing(std::int16_t before, std::int16_t after) {
  if (Names) Names->SetCommaSpacing(before, after);
}

void FieldDefinition::Manipulate() {
  const FormatOptions& o = options();
  if (Colon && o.flag(Option::ClassColonModifySpacing))
    SpaceOperator(*Colon, o.value(Option::ClassColonSpacesBefore), o.value(Option::ClassColonSpacesAfter));
  EmitChildren();
}

void FieldDefinition::LineUpColons(Construct& list) {
  const FormatOptions& o = options();
  // Measuring stores each field's width in LeftWidth and padding reads it back, so a colon must
  // not be padded before its field is measured.
  LineUpRule rule{
      [](const Construct& c) { return c.Id == CON_FIELD_DEFINITION; },
      types::MeasureFieldNames<FieldDefinition>,
      types::PadFieldColon<FieldDefinition>,
      o.value(Option::ClassMinCount),
      o.value(Option::ClassMaxSpaces),
      o.flag(Option::ClassCommentsStop),
      o.flag(Option::ClassBlanksStop),
  };
  LineUpDeclarations(list, rule);
}

namespace {

bool IsBindingDirective(TokenKind kind) { return kind == kKindVirtual || kind == kKindDynamic || kind == kKindMessage; }

}  // namespace

void MethodDefinition::Parse(Token* first, int set) {
  // The message names another construct; it is the text users know.
  static constexpr const char* kTitle = "String Type";
  Token* t = CodeToken(first, kTitle);
  if (t->Kind == kKindClass) {
    AppendChild(t);
    t = NextCodeToken(kTitle);
  }
  // heading has no initial value, so the last branch relies on Reject not returning.
  ConstructId heading;
  if (t->Kind == kKindProcedure || t->Kind == kKindConstructor || t->Kind == kKindDestructor)
    heading = CON_PROCEDURE_HEADING;
  else if (t->Kind == kKindFunction)
    heading = CON_FUNCTION_HEADING;
  else
    Reject(t, "Parsing Error in <Method Definition>, unidentifiable token in construct.");
  AppendChild(t);
  ParseChild(heading, NextCodeToken(kTitle), kSemicolonSet);
  t = NextCodeToken(kTitle);
  if (t->Kind != kKindSemicolon) Reject(t, "Parsing Error in <Method Definition>, semicolon token expected but not found.");
  AppendChild(t);

  // The directives come in a fixed order, each at most once and each with
  // its ";": a binding directive, a calling convention, then abstract or
  // override, which ends the definition.
  auto semicolon = [&](const char* which) {
    // The ordinal names the slot, not a count: "procedure P; cdecl end" asks for the third
    // semicolon although only one was read.
    Token* s = NextCodeToken(kTitle);
    if (s->Kind != kKindSemicolon)
      Reject(s, std::string("Parsing Error in <Method Definition>, ") + which + " semicolon token expected but not found.");
    AppendChild(s);
  };
  t = NextCodeToken(kTitle);
  if (IsBindingDirective(t->Kind)) {
    AppendChild(t);
    if (t->Kind == kKindMessage) AppendChild(NextCodeToken(kTitle));  // the message number
    semicolon("second");
    t = NextCodeToken(kTitle);
  }
  if (types::IsMethodCallingConvention(t->Kind)) {
    AppendChild(t);
    semicolon("third");
    t = NextCodeToken(kTitle);
  }
  // Nothing is read past this semicolon, so there is no token to give back.
  if (t->Kind == kKindAbstract || t->Kind == kKindOverride) {
    AppendChild(t);
    semicolon("fourth");
    return;
  }
  // A binding directive after a calling convention ends up here: in "stdcall; virtual" the binding
  // slot has passed and virtual is refused.
  if (!InTerminationSet(*t, set))
    Reject(t, "Parsing Error in <Method Definition>, method directives or end of construct expected but not found.");
  tokenizer().GiveBack();
}

}  // namespace engine
