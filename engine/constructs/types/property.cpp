/*
 * Reads a property in steps: PropertyDefinition takes the name and the closing ";", and hands the
 * part from "[" or ":" to PropertyInterface and the access words to PropertySpecifiers. Both
 * children stop before the token they cannot use, and the definition then decides whether it fits.
 * After the ";" one more token is read, to find the default directive.
 */
#include "engine/constructs/types/property.h"

#include "engine/constructs/statements/expression.h"
#include "engine/constructs/types/formal_parameters.h"
#include "engine/entry/engine_parts.h"
#include "engine/lexer/tokenizer.h"
#include "engine/tree/termination_sets.h"

namespace engine {

namespace {

// The words that may open the specifiers. "implements" is not among them, so it is accepted only
// after another specifier.
bool StartsSpecifiers(TokenKind kind) {
  return kind == kKindRead || kind == kKindWrite || kind == kKindStored || kind == kKindDefault ||
         kind == kKindNodefault;
}

}  // namespace

void PropertyDefinition::Parse(Token* first, int set) {
  AppendChild(first);
  AppendChild(NextCodeToken());  // the name
  Token* t = NextCodeToken();
  // The number in the message tells where parsing stopped: (1) right after the name, (2) after the
  // interface part.
  const char* unidentifiable = "Parsing Error in <Property Definition>, unidentifiable token (1) encountered in construct.";
  if (t->Kind == kKindLeftBracket || t->Kind == kKindColon) {
    ParseChild<PropertyInterface>(t, set);
    t = NextCodeToken();
    unidentifiable = "Parsing Error in <Property Definition>, unidentifiable token (2) encountered in construct.";
  }
  if (StartsSpecifiers(t->Kind)) {
    // The specifiers end before the ";", which is appended below as the definition's own child.
    ParseChild<PropertySpecifiers>(t, kSemicolonSet);
    t = NextCodeToken();
    if (t->Kind != kKindSemicolon) Reject(t, "Parsing Error in <Property Definition>, semicolon expected but not found.");
  } else if (t->Kind != kKindSemicolon) {
    Reject(t, unidentifiable);
  }
  AppendChild(t);
  // The default directive of an array property; whatever else follows the
  // ";" ends the property, the newlines and comments before it included.
  t = NextCodeToken();
  if (t->Kind != kKindDefault) {
    tokenizer().GiveBack();
    return;
  }
  AppendChild(t);
  t = NextCodeToken();
  if (t->Kind != kKindSemicolon) Reject(t, "Parsing Error in <Property Definition>, SEMICOLON expected but not found.");
  AppendChild(t);
}

void PropertyInterface::Parse(Token* first, int) {
  Token* t = CodeToken(first);
  if (t->Kind == kKindLeftBracket) {
    ParseChild<PropertyParameterList>(t, kNoSet);
    t = NextCodeToken();
    if (t->Kind != kKindColon) Reject(t, "Parsing Error in <Property Interface>, colon expected but not found.");
  } else if (t->Kind != kKindColon) {
    Reject(t, "Parsing Error in <Property Interface>, open brace or colon expected but not found.");
  }
  AppendChild(t);
  AppendChild(NextCodeToken());  // the type: one token
  t = NextCodeToken();
  // Without "index" the token goes back; in "Left: Integer read F" that is "read", which the
  // definition then passes to the specifiers.
  if (t->Kind != kKindIndex) {
    tokenizer().GiveBack();
    return;
  }
  AppendChild(t);
  AppendChild(NextCodeToken());  // the index value: one token
}

void PropertyParameterList::Parse(Token* first, int) {
  // A section ends at ";" or "]"; the "]" also ends the list.
  ParseSections(first, kKindRightBracket, kCloseBracketOrSemicolon,
                "Parsing Error in <Property Parameter List>, semicolon or closed brace expected but not found.");
}

void PropertySpecifiers::Parse(Token* first, int set) {
  // read, write, implements and stored in any order, each at most once;
  // default with its value or nodefault closes the list.
  bool used[4] = {};
  for (Token* t = CodeToken(first);; t = NextCodeToken()) {
    // A word gets a slot so that its repetition can be seen: in "read F read G" the second read
    // finds slot 0 used, matches no later branch and is refused.
    const int slot = t->Kind == kKindRead         ? 0
                     : t->Kind == kKindWrite      ? 1
                     : t->Kind == kKindImplements ? 2
                     : t->Kind == kKindStored     ? 3
                                                  : -1;
    if (slot >= 0 && !used[slot]) {
      used[slot] = true;
      AppendChild(t);
      ParseChild<VariableIdentifier>(NextCodeToken(), kNoSet);
    } else if (t->Kind == kKindDefault) {
      AppendChild(t);
      // Only the default value gets the caller's set, since it is an expression and needs to know
      // where to stop.
      ParseChild<Expression>(NextCodeToken(), set);
      return;
    } else if (t->Kind == kKindNodefault) {
      AppendChild(t);
      // What follows nodefault is not looked at here; the definition demands the ";".
      return;
    } else if (InTerminationSet(*t, set)) {
      tokenizer().GiveBack();
      return;
    } else {
      Reject(t, "Parsing Error in <Property Specifiers>, unidentifiable token in construct (1).");
    }
  }
}

}  // namespace engine
