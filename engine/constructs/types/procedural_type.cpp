/*
 * Reads a procedural type: the keyword, parameters, a function's result type and one tail, either
 * "of object" or a directive. The result type is read with the caller's termination set widened by
 * "of", so the token that stops it is the first one the tail looks at. A token that does not
 * belong to the tail goes back to the enclosing construct, which therefore still finds its own
 * ";".
 */
#include "engine/constructs/types/procedural_type.h"

#include "engine/constructs/statements/expression.h"
#include "engine/constructs/types/formal_parameters.h"
#include "engine/constructs/types/type_parsing.h"
#include "engine/entry/engine_parts.h"
#include "engine/lexer/tokenizer.h"
#include "engine/tree/termination_sets.h"

namespace engine {

namespace {

// The set that ends the result type: the given one with "of" added, so that
// "function: Boolean of object" ends before "of". 0 for a set no Type hands on.
int WidenedByOf(int set) {
  // A set that already holds "of" maps to itself, so kSemicolonSet and kSemicolonOrOf both give
  // kSemicolonOrOf.
  switch (set) {
    case kSemicolonSet:
    case kSemicolonOrOf: return kSemicolonOrOf;
    case kEndOrSemicolon:
    case kEndSemicolonOf: return kEndSemicolonOf;
    case kCloseParenOrSemicolon:
    case kCloseParenSemicolonOf: return kCloseParenSemicolonOf;
    case kEqualSemicolonAbsolute:
    case kEqualSemicolonAbsoluteOf: return kEqualSemicolonAbsoluteOf;
    default: return kNoSet;
  }
}

bool IsProceduralDirective(TokenKind kind) {
  return types::IsMethodCallingConvention(kind) || kind == kKindNear || kind == kKindFar;
}

}  // namespace

void ProceduralType::Parse(Token* first, int set) {
  const int resultSet = WidenedByOf(set);
  // Checked before a token is appended, as without a known set the end of a result type could not
  // be found.
  if (resultSet == kNoSet) Reject(first, "Parsing Error in <Procedural Type>, unrecognized closing set.");
  Token* t = CodeToken(first);
  if (t->Kind != kKindProcedure && t->Kind != kKindFunction)
    Reject(t, "Parsing Error in <Procedural Type>, procedure or function token expected but not found.");
  AppendChild(t);
  const bool isFunction = t->Kind == kKindFunction;
  t = NextCodeToken();
  if (t->Kind == kKindLeftParen) {
    ParseChild<FormalParameterList>(t, kNoSet);
    t = NextCodeToken();
    if (isFunction && t->Kind != kKindColon)
      Reject(t, "Parsing Error in <Procedural Type>, colon token expected but not found.");
  } else if (isFunction && t->Kind != kKindColon) {
    Reject(t, "Parsing Error in <Procedural Type>, parameter list or colon expected but not found.");
  }
  if (isFunction) {
    AppendChild(t);
    ParseChild<Expression>(NextCodeToken(), resultSet);
    t = NextCodeToken();
  }
  // The tail: "of object", a directive, or "; directive".
  if (t->Kind == kKindOf) {
    AppendChild(t);
    t = NextCodeToken();
    if (t->Kind != kKindObject) Reject(t, "Parsing Error in <Procedural Type>, OBJECT token expected but not found.");
    AppendChild(t);
    return;
  }
  // A ";" behind the directive is not read here and stays for the enclosing construct.
  if (IsProceduralDirective(t->Kind)) {
    AppendChild(t);
    return;
  }
  if (t->Kind == kKindSemicolon) {
    // The ";" may be appended only once a directive is known to follow. "procedure; stdcall;"
    // takes the first ";" and "stdcall"; in "procedure; end" the ";" falls through to GiveBack.
    std::optional<types::Ahead> next = types::LookPastNewlinesAndComments(*this, t);
    if (!next) Reject(t, "Parsing Error in <Procedural Type>, unexpected end of input.");
    if (IsProceduralDirective(next->Kind)) {
      AppendChild(t);
      t = NextCodeToken();
      if (!IsProceduralDirective(t->Kind))
        Reject(t, "Parsing Error in <Procedural Type>, procedural type directive expected but not found.");
      AppendChild(t);
      return;
    }
  }
  // Not part of the type: the enclosing construct reads it next.
  tokenizer().GiveBack();
}

}  // namespace engine
