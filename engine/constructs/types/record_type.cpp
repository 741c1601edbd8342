#include "engine/constructs/types/record_type.h"

#include "engine/constructs/statements/expression.h"
#include "engine/constructs/types/type.h"
#include "engine/entry/engine_error.h"
#include "engine/entry/engine_parts.h"
#include "engine/lexer/tokenizer.h"
#include "engine/tree/termination_sets.h"

namespace engine {

void RecordType::Parse(Token* first, int) {
  AppendChild(first);
  Token* t = NextCodeToken();
  if (t->Kind != kKindEnd) {
    ParseChild<FieldList>(t, kEndSet);
    t = NextCodeToken();
    if (t->Kind != kKindEnd) Reject(t, "Parsing Error in <Record Type>, end token expected but not found.");
  }
  AppendChild(t);
}

void FieldList::Parse(Token* first, int set) {
  const bool inRecord = set == kEndSet;
  const int endSet = inRecord ? kEndSet : kCloseParenSet;
  const int innerSet = inRecord ? kEndOrSemicolon : kCloseParenOrSemicolon;
  // Field declarations separated by ";", then optionally a variant part
  // whose variants are separated by ";"; a ";" may stand before the end.
  for (Token* t = CodeToken(first);; t = NextCodeToken()) {
    if (InTerminationSet(*t, endSet)) {
      tokenizer().GiveBack();
      return;
    }
    if (t->Kind == kKindCase) {
      ParseVariants(ParseChild<VariantPart>(t, innerSet), endSet, innerSet);
      return;
    }
    ParseChild<FieldListIdListWithType>(t, innerSet);
    t = NextCodeToken();
    if (InTerminationSet(*t, endSet)) {
      tokenizer().GiveBack();
      return;
    }
    if (t->Kind != kKindSemicolon)
      Reject(t, "Parsing Error in <Field List>, unidentifiable token encountered in construct.");
    AppendChild(t);
  }
}

void FieldList::ParseVariants(VariantPart& variants, int endSet, int innerSet) {
  for (;;) {
    Token* t = NextCodeToken();
    if (InTerminationSet(*t, endSet)) {
      tokenizer().GiveBack();
      return;
    }
    if (t->Kind != kKindSemicolon)
      Reject(t, "Parsing Error in <Field List>, concluding token (1) expected but not found.");
    // A ";" before the end of the list is the list's own; any other
    // separates two variants.
    std::optional<types::Ahead> next = types::LookPastNewlinesAndComments(*this, t);
    if (!next) Reject(t, "Parsing Error in <Field List>, unexpected end of input.");
    if (InTerminationSet(next->Kind, endSet)) {
      AppendChild(t);
      return;
    }
    variants.ParseAdditionalVariant(t, innerSet);
  }
}

void FieldListIdListWithType::Parse(Token* first, int set) {
  ParseChild(CON_IDENTIFIER_LIST, CodeToken(first), kColonSet);
  Token* t = NextCodeToken();
  if (t->Kind != kKindColon) Reject(t, "Parsing Error in <Field List IdList>, COLON expected but not found.");
  AppendChild(t);
  ParseChild<Type>(NextCodeToken(), set);
}

void VariantPart::Parse(Token* first, int set) {
  AppendChild(first);
  Token* t = NextCodeToken();
  // "case Kind: TKind of" names the tag; "case TKind of" does not.
  std::optional<types::Ahead> next = types::LookPastNewlinesAndComments(*this, t);
  if (!next) Reject(t, "Parsing Error in <Variant Part>, unexpected end of input.");
  if (next->Kind == kKindColon) {
    AppendChild(t);
    t = NextCodeToken();
    if (t->Kind != kKindColon) Reject(t, "Parsing Error in <Variant Part>, colon expected but not found");
    AppendChild(t);
    t = NextCodeToken();
  }
  ParseChild<OrdinalType>(t, kOfSet);
  t = NextCodeToken();
  if (t->Kind != kKindOf) Reject(t, "Parsing Error in <Variant Part>, OF token expected but not found.");
  AppendChild(t);
  ParseChild<Variant>(NextCodeToken(), set);
}

void VariantPart::ParseAdditionalVariant(Token* semicolon, int set) {
  AppendChild(semicolon);
  for (;;) {
    Token* t = tokenizer().GetToken();
    if (!t) fail("Parsing Error in <Type>, unexpected end of input in additional parsing.");
    if (!IsNewlineOrComment(*t)) {
      ParseChild<Variant>(t, set);
      return;
    }
    AppendChild(t);
  }
}

void Variant::Parse(Token* first, int) {
  // Labels are free expressions: "'a'..'z'" is one.
  Token* t = CodeToken(first);
  for (;;) {
    ParseChild<Expression>(t, kCommaOrColon);
    t = NextCodeToken();
    if (t->Kind != kKindComma && t->Kind != kKindColon)
      Reject(t, "Parsing Error in <Variant>, comma or colon expected but not found.");
    AppendChild(t);
    if (t->Kind == kKindColon) break;
    t = NextCodeToken();
  }
  t = NextCodeToken();
  if (t->Kind != kKindLeftParen) Reject(t, "Parsing Error in <Variant>, open paren expected but not found.");
  AppendChild(t);
  ParseChild<FieldList>(NextCodeToken(), kCloseParenSet);
  t = NextCodeToken();
  if (t->Kind != kKindRightParen) Reject(t, "Parsing Error in <Variant>, closed paren token expected but not found.");
  AppendChild(t);
}

}  // namespace engine
