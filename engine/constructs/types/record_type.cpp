#include "engine/constructs/types/record_type.h"

#include <algorithm>

#include "engine/constructs/declarations/section_layout.h"
#include "engine/constructs/statements/expression.h"
#include "engine/constructs/types/field_colons.h"
#include "engine/constructs/types/type.h"
#include "engine/entry/engine_error.h"
#include "engine/entry/engine_parts.h"
#include "engine/entry/output_manager.h"
#include "engine/lexer/tokenizer.h"
#include "engine/options/format_options.h"
#include "engine/tree/layout.h"
#include "engine/tree/termination_sets.h"

namespace engine {

using settings::Option;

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

std::int16_t RecordType::Level(std::int16_t base, std::int16_t by) {
  return static_cast<std::int16_t>(std::clamp<std::int32_t>(base + by, 0, INT16_MAX));
}

// Relative to the level B of the line that holds the type: "record" (when it
// begins a line) and "end" at B + K, every line that begins between them at
// B + D.
void RecordType::Manipulate() {
  const FormatOptions& o = options();
  OutputManager& out = output();
  const std::int16_t base = out.IndentLevel;
  const std::int16_t keyword = Level(base, o.value(Option::RecordKeywordIndent));
  const std::int16_t fields = Level(base, o.value(Option::RecordDeclarationIndent));
  for (Node* child = FirstChild; child; child = child->Next) {
    const bool isKeyword = child->IsToken() && (static_cast<Token*>(child)->Kind == kKindRecord ||
                                                static_cast<Token*>(child)->Kind == kKindEnd);
    out.IndentLevel = isKeyword ? keyword : fields;
    EmitChild(child);
  }
  out.IndentLevel = base;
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

namespace {

// Whether a ";" and a further variant follow the variant just read, past
// newlines and comments. Reads ahead and puts everything back.
bool VariantFollows(int endSet) {
  Tokenizer& tk = tokenizer();
  tk.Mark();
  const Token* t = nullptr;
  auto nextCode = [&] {
    do t = tk.GetToken();
    while (t && IsNewlineOrComment(*t));
    return t != nullptr;
  };
  const bool follows = nextCode() && t->Kind == kKindSemicolon && nextCode() && !InTerminationSet(*t, endSet);
  tk.Reset();
  return follows;
}

}  // namespace

void FieldList::ParseVariants(VariantPart& variants, int endSet, int innerSet) {
  for (;;) {
    // What stands between two variants is the variant part's, so it stays
    // ahead of the ";" that the variant part takes; what follows the last
    // variant is the list's.
    Token* t = VariantFollows(endSet) ? variants.NextTokenAfterVariant() : NextCodeToken();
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

// Colons line up in a column only where the fields begin their lines: in
// "(x: Char; yy: Word)" or a record on one line nothing is padded. The names
// are measured from the indentation of the fields, which the record has put
// in force.
void FieldList::Manipulate() {
  const FormatOptions& o = options();
  if (o.flag(Option::RecordLineUpColons)) {
    const OutputManager& out = output();
    bool lineStart = out.AtLineStart || out.PendingLineBreak;
    for (Node* n = FirstChild; n; n = n->Next) {
      if (!n->IsToken() && static_cast<Construct*>(n)->Id == CON_FIELD_LIST_ID_LIST_WITH_TYPE)
        static_cast<FieldListIdListWithType*>(n)->BeginsLine = lineStart;
      if (const Token* last = LastWrittenToken(n)) lineStart = last->IsLineBreak();
    }
    // Fields are separated by ";" as statements are, so the scheme of the
    // assignments finds their groups.
    LineUpRule rule{
        [](const Construct& c) {
          return c.Id == CON_FIELD_LIST_ID_LIST_WITH_TYPE && static_cast<const FieldListIdListWithType&>(c).BeginsLine;
        },
        types::MeasureFieldNames<FieldListIdListWithType>,
        types::PadFieldColon<FieldListIdListWithType>,
        o.value(Option::RecordMinCount),
        o.value(Option::RecordMaxSpaces),
        o.flag(Option::RecordCommentsStop),
        o.flag(Option::RecordBlanksStop),
    };
    LineUpMembers(*this, rule);
  }
  EmitChildren();
}

void FieldListIdListWithType::Parse(Token* first, int set) {
  Names = &ParseChild(CON_IDENTIFIER_LIST, CodeToken(first), kColonSet);
  Token* t = NextCodeToken();
  if (t->Kind != kKindColon) Reject(t, "Parsing Error in <Field List IdList>, COLON expected but not found.");
  AppendChild(t);
  Colon = t;
  ParseChild<Type>(NextCodeToken(), set);
}

void FieldListIdListWithType::Manipulate() {
  const FormatOptions& o = options();
  if (Colon && o.flag(Option::RecordColonModifySpacing))
    SpaceOperator(*Colon, o.value(Option::RecordColonSpacesBefore), o.value(Option::RecordColonSpacesAfter));
  EmitChildren();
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

void VariantPart::Manipulate() {
  OutputManager& out = output();
  const std::int16_t level = out.IndentLevel;
  EmitChild(FirstChild);  // "case"
  out.IndentLevel = RecordType::Level(level, 1);
  for (Node* child = FirstChild->Next; child; child = child->Next) EmitChild(child);
  out.IndentLevel = level;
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

// The lines of a variant's field list stand one level below its label; the
// closing parenthesis, when it begins a line, at the label's level.
void Variant::Manipulate() {
  OutputManager& out = output();
  const std::int16_t level = out.IndentLevel;
  for (Node* child = FirstChild; child; child = child->Next) {
    const bool inside = !child->IsToken() && static_cast<Construct*>(child)->Id == CON_FIELD_LIST;
    out.IndentLevel = inside ? RecordType::Level(level, 1) : level;
    EmitChild(child);
  }
  out.IndentLevel = level;
}

}  // namespace engine
