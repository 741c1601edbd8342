/*
 * Reads the sections of a parameter list, separated by semicolons, up to the closing token. The
 * list takes a section, then one token, and that token either closes the list or leads to the next
 * section. A section therefore has to leave its terminator unread, which it does by stopping after
 * a type or by giving back the token behind untyped names.
 */
#include "engine/constructs/types/formal_parameters.h"

#include "engine/entry/engine_error.h"
#include "engine/entry/engine_parts.h"
#include "engine/lexer/tokenizer.h"
#include "engine/tree/termination_sets.h"

namespace engine {

void SectionList::ParseSections(Token* open, TokenKind close, int sectionSet, const char* wrongToken) {
  AppendChild(open);
  for (;;) {
    ParseChild<FormalParameterTypeSection>(NextCodeToken(), sectionSet);
    Token* t = NextCodeToken();
    AppendChild(t);
    if (t->Kind == close) return;
    if (t->Kind != kKindSemicolon) fail(wrongToken);
  }
}

void FormalParameterList::Parse(Token* first, int) {
  ParseSections(first, kKindRightParen, kCloseParenOrSemicolon,
                "Parsing Error in <Formal Parameter List>, semicolon or closed paren expected but not found.");
}

void FormalParameterTypeSection::Parse(Token* first, int set) {
  // The names may end at whatever ends the section or at a colon, so each accepted set is paired
  // with the same set plus the colon.
  int namesSet;
  if (set == kCloseParenOrSemicolon)
    namesSet = kCloseParenSemicolonColon;
  else if (set == kCloseBracketOrSemicolon)
    namesSet = kCloseBracketSemicolonColon;
  else
    Reject(first, "Parser Error in <Formal Parameter Type Section>, invalid closing set as parameter.");

  Token* t = CodeToken(first);
  if (t->Kind == kKindVar || t->Kind == kKindConst || t->Kind == kKindOut) {
    AppendChild(t);
    t = NextCodeToken();
  }
  ParseChild(CON_IDENTIFIER_LIST, t, namesSet);
  t = NextCodeToken();
  if (t->Kind != kKindColon) {
    // Untyped, as in "var Buffer".
    if (!InTerminationSet(*t, set))
      Reject(t, "Parsing Error in <Formal Parameter Type Section>, unidentifiable token encountered in construct.");
    tokenizer().GiveBack();
    return;
  }
  AppendChild(t);
  // The type is one token, or "array of" and one token.
  t = NextCodeToken();
  AppendChild(t);
  // A type of one token ends the section here with nothing read ahead, so there is nothing to give
  // back.
  if (t->Kind != kKindArray) return;
  t = NextCodeToken();
  if (t->Kind != kKindOf) Reject(t, "Parsing Error in <Formal Parameter Type Section>, OF expected but not found.");
  AppendChild(t);
  AppendChild(NextCodeToken());
}

}  // namespace engine
