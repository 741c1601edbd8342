/*
 * Reads interface and dispatch interface types into tree nodes, from the keyword to "end", or the
 * keyword alone for a forward declaration. The two type parsers loop over the members and hand
 * each method or property to a child construct, which also takes the ";" that closes it. To learn
 * whether an optional part follows, a parser reads one more code token and gives it back if it
 * belongs to the caller. The tokenizer's position is thus shared by all of them, and a token read
 * but not appended has to be given back before returning.
 */
#include "engine/constructs/types/interface_type.h"

#include "engine/constructs/statements/expression.h"
#include "engine/constructs/types/property.h"
#include "engine/constructs/types/type_parsing.h"
#include "engine/entry/engine_parts.h"
#include "engine/lexer/tokenizer.h"
#include "engine/tree/termination_sets.h"

namespace engine {

namespace {

// Both kinds of method report this text, since they share ExpectSemicolon.
constexpr const char* kMethodSemicolonMissing =
    "Parsing Error in <Interface Method Definition>, semicolon expected but not found.";

bool IsMethodKeyword(TokenKind kind) { return kind == kKindProcedure || kind == kKindFunction; }

}  // namespace

void InterfaceType::Parse(Token* first, int set) {
  static constexpr const char* kUnidentifiable = "Parsing Error in <Interface Type>, unidentifiable token found in source.";
  AppendChild(first);
  Token* t = NextCodeToken();
  // A parent, an identification or a member has to come before "end", so "interface end" is
  // refused.
  bool endAllowed = false;
  if (t->Kind == kKindLeftParen) {
    AppendChild(t);
    AppendChild(NextCodeToken());  // the parent: one token
    t = NextCodeToken();
    // The parent is a single token, so "(Unit.IFoo)" stops here at the ".".
    if (t->Kind != kKindRightParen) Reject(t, "Parsing Error in <Interface Type>, closed paren expected but not found.");
    AppendChild(t);
    t = NextCodeToken();
    // From here on the termination set is no longer consulted: "interface(IUnknown);" reaches the
    // loop below, which refuses the ";".
    endAllowed = true;
  } else if (InTerminationSet(*t, set)) {
    tokenizer().GiveBack();  // a forward declaration
    return;
  }
  // The identification only before the first member.
  if (t->Kind == kKindLeftBracket) {
    ParseChild<InterfaceIdentification>(t, kNoSet);
    t = NextCodeToken();
    endAllowed = true;
  }
  // The step after a member sets endAllowed, so "end" passes from the second round on at the
  // latest. A "[" after a member matches no branch and is refused.
  for (;; t = NextCodeToken(), endAllowed = true) {
    if (IsMethodKeyword(t->Kind)) {
      ParseChild<InterfaceMethodDefinition>(t, kNoSet);
    } else if (t->Kind == kKindProperty) {
      ParseChild<PropertyDefinition>(t, kNoSet);
    } else if (t->Kind == kKindEnd && endAllowed) {
      AppendChild(t);
      return;
    } else {
      Reject(t, kUnidentifiable);
    }
  }
}

// What stands between the brackets is not checked; input that runs out before the "]" is an error
// under the name given to NextToken.
void InterfaceIdentification::Parse(Token* first, int) {
  AppendChild(first);
  for (;;) {
    Token* t = NextToken("Interface Identification");
    AppendChild(t);
    if (t->Kind == kKindRightBracket) return;
  }
}

void InterfaceMethod::ParseHeading(Token* keyword) {
  AppendChild(keyword);
  // The heading stops before its ";", which ExpectSemicolon then takes.
  ParseChild(keyword->Kind == kKindProcedure ? CON_PROCEDURE_HEADING : CON_FUNCTION_HEADING, NextCodeToken(),
             kSemicolonSet);
  ExpectSemicolon();
}

void InterfaceMethod::ExpectSemicolon() {
  Token* t = NextCodeToken();
  if (t->Kind != kKindSemicolon) Reject(t, kMethodSemicolonMissing);
  AppendChild(t);
}

// Reads at most one calling convention. In "procedure P; end" the token after the heading is
// "end", which goes back for the interface's loop.
void InterfaceMethodDefinition::Parse(Token* first, int) {
  ParseHeading(first);
  Token* t = NextCodeToken();
  if (!types::IsMethodCallingConvention(t->Kind)) {
    tokenizer().GiveBack();
    return;
  }
  AppendChild(t);
  ExpectSemicolon();
}

void DispatchInterfaceType::Parse(Token* first, int set) {
  AppendChild(first);
  Token* t = NextCodeToken();
  if (InTerminationSet(*t, set)) {
    tokenizer().GiveBack();  // a forward declaration
    return;
  }
  if (t->Kind == kKindLeftBracket) {
    ParseChild<InterfaceIdentification>(t, kNoSet);
    t = NextCodeToken();
  } else if (t->Kind == kKindEnd) {
    // Only an "end" straight after the keyword is refused; after an identification the loop
    // accepts it even without members.
    Reject(t, "Parsing Error in <Dispatch Interface Type>, unidentifiable token found in source.");
  }
  for (;; t = NextCodeToken()) {
    if (IsMethodKeyword(t->Kind)) {
      ParseChild<DispatchInterfaceMethod>(t, kNoSet);
    } else if (t->Kind == kKindProperty) {
      ParseChild<DispatchInterfaceProperty>(t, kEndSet);
    } else if (t->Kind == kKindEnd) {
      AppendChild(t);
      return;
    } else {
      Reject(t, "Parsing Error in <Dispatch Interface Type>, unidentifiable token found in source.");
    }
  }
}

void DispatchInterfaceMethod::Parse(Token* first, int) {
  ParseHeading(first);
  Token* t = NextCodeToken();
  if (t->Kind != kKindDispid) {
    tokenizer().GiveBack();
    return;
  }
  AppendChild(t);
  // The value is an expression up to the ";", so "dispid 1 + 2;" is read whole, while a dispatch
  // property takes one token.
  ParseChild<Expression>(NextCodeToken(), kSemicolonSet);
  ExpectSemicolon();
}

void DispatchInterfaceProperty::Parse(Token* first, int) {
  static constexpr const char* kSemicolonMissing =
      "Parsing Error in <Dispatch Interface Property>, semicolon expected but not found.";
  AppendChild(first);
  AppendChild(NextCodeToken());  // the name
  Token* t = NextCodeToken();
  if (t->Kind == kKindLeftBracket) {
    ParseChild<PropertyParameterList>(t, kColonSet);
    t = NextCodeToken();
    if (t->Kind != kKindColon) Reject(t, "Parsing Error in <Dispatch Interface Property>, colon expected but not found.");
  } else if (t->Kind != kKindColon) {
    Reject(t, "Parsing Error in <Dispatch Interface Property>, unidentifiable token (1) encountered in construct.");
  }
  AppendChild(t);
  AppendChild(NextCodeToken());  // the type: one token

  // Then, each optional and in this order: readonly or writeonly (with or
  // without a ";" before it), dispid with one token and ";", default and
  // ";". Where a ";" has just closed a part, any other token ends the
  // property; elsewhere it must be a ";".
  t = NextCodeToken();
  // Tells whether the part read last ended in ";". In "X: Integer readonly dispid 3; default;" it
  // is false after the type and after readonly, and true after "3;".
  bool closed = false;
  if (t->Kind == kKindSemicolon) {
    AppendChild(t);
    t = NextCodeToken();
    closed = true;
  }
  if (t->Kind == kKindReadonly || t->Kind == kKindWriteonly) {
    AppendChild(t);
    t = NextCodeToken();
    closed = false;
    if (t->Kind == kKindSemicolon) {
      AppendChild(t);
      t = NextCodeToken();
      closed = true;
    }
  }
  if (t->Kind == kKindDispid) {
    AppendChild(t);
    AppendChild(NextCodeToken());  // the dispatch id: one token
    t = NextCodeToken();
    if (t->Kind != kKindSemicolon) Reject(t, kSemicolonMissing);
    AppendChild(t);
    t = NextCodeToken();
    closed = true;
  }
  if (t->Kind == kKindDefault) {
    AppendChild(t);
    t = NextCodeToken();
    if (t->Kind != kKindSemicolon) Reject(t, kSemicolonMissing);
    AppendChild(t);
    return;
  }
  // In "X: Integer read" no ";" precedes "read", so it is refused. In "X: Integer; end" the ";"
  // has closed the property and "end" goes back.
  if (!closed) Reject(t, kSemicolonMissing);
  tokenizer().GiveBack();
}

}  // namespace engine
