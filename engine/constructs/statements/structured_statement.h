#pragma once
// Shared by the structured statements: reading past newline and comment
// tokens, the keywords they place themselves and the statement lists they
// indent.

#include <cstdint>
#include <initializer_list>

#include "engine/tree/statement_sequence.h"

namespace engine {

// The next token that is no newline or comment; those are appended to
// construct where they come. At the end of the input fails with the
// construct's "unexpected end of input" message.
Token* NextCodeToken(Construct& construct);

// No token has this kind: a list without a closing keyword.
inline constexpr TokenKind kNoClosingKeyword = 0;

// Puts the next token on a new line unless the output already stands at a
// line start or a pending break will start one. The break starts the line
// as a source break does, so the keyword gets the indentation it has when it
// already begins its line: formatting the result again changes nothing.
void StartKeywordLine();

// Ends the keyword's line: inserts a generated line break right after it
// unless a newline token already follows it. What followed the keyword on
// its line, a comment included, moves to the next line.
void EndLineAfterKeyword(Token& keyword);

// Writes a statement list that follows its keyword (the first child): the
// keyword at the current level, what follows it `body` steps deeper. The
// direct child tokens of the kinds in `between` (finally, except) stand at
// the keyword's level and the list goes on deeper after them; the `closing`
// token (until, end) and everything after it stand at the keyword's level.
void EmitIndentedList(Construct& list, std::int16_t body, std::initializer_list<TokenKind> between = {},
                      TokenKind closing = kNoClosingKeyword);

// Lines up the assignments of the list when "Line Up Assignments" is on.
void LineUpAssignmentsIfWanted(StatementSequence& list);

}  // namespace engine
