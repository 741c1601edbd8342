/*
 * Finds out from the first code token which kind of type begins and builds it as a child of Type.
 * Keywords settle the matter at once; a name or number needs a look at the token behind it, which
 * stays unread. OrdinalType also serves on its own as array index and set base, so it repeats that
 * look-ahead with the set of its own caller. Tokens that end a type are left for whoever called.
 */
#include "engine/constructs/types/type.h"

#include "engine/constructs/statements/expression.h"
#include "engine/entry/engine_parts.h"
#include "engine/lexer/tokenizer.h"
#include "engine/tree/termination_sets.h"

namespace engine {

using types::IsOrdinalTypeKeyword;
using types::IsRealTypeKeyword;
using types::LookPastNewlinesAndComments;

namespace {

// The construct that a type beginning with this keyword is; CON_UNDEFINED
// for every other token.
ConstructId TypeConstructFor(TokenKind kind) {
  // Type::Parse uses the result as a condition, so it relies on CON_UNDEFINED being zero and the
  // other ids not.
  switch (kind) {
    case kKindString: return CON_STRING_TYPE;
    case kKindPacked:
    case kKindArray:
    case kKindRecord:
    case kKindClass:
    case kKindSet:
    case kKindFile: return CON_STRUCTURED_TYPE;
    case kKindCaret: return CON_POINTER_TYPE;
    case kKindProcedure:
    case kKindFunction: return CON_PROCEDURAL_TYPE;
    case kKindInterface: return CON_INTERFACE_TYPE;
    case kKindDispinterface: return CON_DISPATCH_INTERFACE_TYPE;
    default: return CON_UNDEFINED;
  }
}

}  // namespace

void Type::Parse(Token* first, int set) {
  Token* t = CodeToken(first);
  if (t->Kind == kKindLeftParen || IsOrdinalTypeKeyword(t->Kind)) {
    // Enumerations and ordinal keywords end by themselves; OrdinalType returns for both before it
    // consults the set.
    ParseChild<OrdinalType>(t, kNoSet);
  } else if (IsRealTypeKeyword(t->Kind) || t->Kind == kKindVariant) {
    AppendChild(t);
  } else if (ConstructId sub = TypeConstructFor(t->Kind)) {
    ParseChild(sub, t, set);
  } else if (t->Kind == kKindType) {
    // "type" takes the one token after it, whatever it is.
    AppendChild(t);
    AppendChild(NextCodeToken());
  } else {
    // A name, a qualified name or a subrange: the token after the first one
    // tells them apart.
    std::optional<types::Ahead> next = LookPastNewlinesAndComments(*this, t);
    if (!next) Reject(t, "Parsing Error in <Type>, unexpected end of input.");
    // The order matters: "TFoo;" is one name, a period directly behind the token makes a qualified
    // name, and everything else, such as "1..3", is left to OrdinalType.
    if (InTerminationSet(next->Kind, set))
      AppendChild(t);
    else if (next->Kind == kKindPeriod && next->Count == 1)
      ParseChild<VariableIdentifier>(t, set);
    else
      ParseChild<OrdinalType>(t, set);
  }
}

void OrdinalType::Parse(Token* first, int set) {
  Token* t = CodeToken(first);
  if (IsOrdinalTypeKeyword(t->Kind)) {
    AppendChild(t);
    return;
  }
  if (t->Kind == kKindLeftParen) {
    AppendChild(t);
    ParseChild(CON_IDENTIFIER_LIST, NextCodeToken(), kCloseParenSet);
    t = NextCodeToken();
    if (t->Kind != kKindRightParen)
      Reject(t, "Parsing Error in <Ordinal Type>, closed paren token expected but not found.");
    AppendChild(t);
    return;
  }
  std::optional<types::Ahead> next = LookPastNewlinesAndComments(*this, t);
  if (!next) Reject(t, "Parsing Error in <Ordinal Type>, unexpected end of input.");
  // In "array[TColor]" the "]" is in the set, so the name stands alone; in "array[0..255]" the
  // ".." is not, so a subrange is read.
  if (InTerminationSet(next->Kind, set)) {
    AppendChild(t);
    return;
  }
  // A subrange of two free expressions.
  ParseChild<Expression>(t, kRangeSet);
  t = NextCodeToken();
  if (t->Kind != kKindRange) Reject(t, "Parsing Error in <Ordinal Type>, ellipse expected but not found.");
  AppendChild(t);
  ParseChild<Expression>(NextCodeToken(), set);
}

void StringType::Parse(Token* first, int set) {
  AppendChild(first);
  Token* t = NextCodeToken();
  if (t->Kind != kKindLeftBracket) {
    // "string" without a length is complete only if the token behind it ends the type; that token
    // then goes back for the caller.
    if (!InTerminationSet(*t, set)) Reject(t, "Parsing Error in <String Type>, unidentifiable token in construct.");
    tokenizer().GiveBack();
    return;
  }
  AppendChild(t);
  ParseChild<Expression>(NextCodeToken(), kCloseBracketSet);
  t = NextCodeToken();
  if (t->Kind != kKindRightBracket)
    Reject(t, "Parsing Error in <String Type>, closed brace token expected but not found.");
  AppendChild(t);
}

// The set is not needed, as the target is exactly one token.
void PointerType::Parse(Token* first, int) {
  AppendChild(first);
  AppendChild(NextCodeToken());
}

}  // namespace engine
