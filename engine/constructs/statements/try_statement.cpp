/*
 * Reads try statements into a tree and writes them back with their lists indented. The token that
 * ends the try list selects the rest: after except an ExceptionBlock is built, which in turn
 * builds one ExceptionHandler per on; otherwise a second statement list runs up to end. The inner
 * constructs leave their terminator to the construct around them, which reads and appends it, so
 * that it enters the tree once.
 */
#include "engine/constructs/statements/try_statement.h"

#include "engine/constructs/statements/statement.h"
#include "engine/constructs/statements/statement_list.h"
#include "engine/constructs/statements/structured_statement.h"
#include "engine/entry/engine_error.h"
#include "engine/entry/engine_parts.h"
#include "engine/lexer/tokenizer.h"
#include "engine/tree/termination_sets.h"

namespace engine {

// ---- TryStatement ----

void TryStatement::Parse(Token* first, int) {
  static constexpr StatementListRule kTryList{
      kSemicolonFinallyExcept, kSemicolonFinallyExcept, true, false,
      "Parsing Error in <Try Statement>, EXCEPT or FINALLY or SEMICOLON expected but not found."};
  static constexpr StatementListRule kFinallyList{
      kEndOrSemicolon, kEndSet, true, false, "Parsing Error in <Try Statement>, SEMICOLON or END expected but not found."};
  AppendChild(first);
  Token* t = ParseStatementList(NextCodeToken(*this), kTryList, [] {});
  AppendChild(t);
  // Only except is tested. The other way on treats the token as finally, so it depends on kTryList
  // letting nothing else end the list.
  if (t->Kind == kKindExcept) {
    ParseChild<ExceptionBlock>(NextCodeToken(*this), kEndSet);
    t = NextCodeToken(*this);
    if (t->Kind != kKindEnd) Reject(t, "Parsing Error in <Try Statement>, END expected but not found.");
    AppendChild(t);
    return;
  }
  // The list returns the end that stopped it, and appending that token closes the statement.
  AppendChild(ParseStatementList(NextCodeToken(*this), kFinallyList, [] {}));
}

void TryStatement::Manipulate() {
  LineUpAssignmentsIfWanted(*this);
  EmitIndentedList(*this, 1, {kKindFinally, kKindExcept}, kKindEnd);
}

// ---- ExceptionBlock ----

void ExceptionBlock::Parse(Token* first, int set) {
  if (set != kEndSet)
    Reject(first, "Parsing Error in <Exception Block>, unexpected terminating byte set in construct.");
  // The first token decides the form; the two forms do not mix. The end
  // always closes the try statement, which reads it again.
  Token* t = first;
  if (t->Kind == kKindOn) {
    for (;;) {
      // Trace of "on A do x; else y end": the handler stops before ";", which is appended below,
      // then else leaves the loop. The ";" may be missing before else or end, but not between two
      // handlers.
      ParseChild<ExceptionHandler>(t, kEndSemicolonElse);
      t = NextCodeToken(*this);
      if (t->Kind == kKindSemicolon) {
        AppendChild(t);
        t = NextCodeToken(*this);
        if (t->Kind == kKindOn) continue;
        if (t->Kind != kKindElse && t->Kind != kKindEnd)
          Reject(t, "Parsing Error in <Exception Block>, ON or ELSE or END expected but not found.");
      } else if (t->Kind != kKindElse && t->Kind != kKindEnd) {
        Reject(t, "Parsing Error in <Exception Block>, SEMICOLON or ELSE or END expected but not found.");
      }
      break;
    }
    if (t->Kind == kKindElse) {
      AppendChild(t);
      t = NextCodeToken(*this);
    }
  }
  // The plain form's statement list, or the handler form's else list.
  static constexpr StatementListRule kList{
      kEndOrSemicolon, kEndSet, false, false,
      "Parsing Error in <Exception Block>, SEMICOLON or END expected but not found."};
  // After handlers without an else list t is already the end, so this yields an empty list.
  ParseStatementList(t, kList, [] {});
  tokenizer().GiveBack();
}

void ExceptionBlock::Manipulate() {
  LineUpAssignmentsIfWanted(*this);
  EmitChildren();
}

// ---- ExceptionHandler ----

void ExceptionHandler::Parse(Token* first, int set) {
  AppendChild(first);
  if (set != kEndSemicolonElse)
    fail("Parsing Error in <Exception Handler>, unexpected terminating byte set in construct.");
  // The name or the type, each one token.
  Token* t = NextCodeToken(*this);
  if (t->Kind == kKindDo) Reject(t, "Parsing Error in <Exception Handler>, IDENTIFIER expected but not found.");
  AppendChild(t);
  t = NextCodeToken(*this);
  if (t->Kind == kKindColon) {
    AppendChild(t);
    t = NextCodeToken(*this);
    if (t->Kind == kKindDo) Reject(t, "Parsing Error in <Exception Handler>, IDENTIFIER expected but not found.");
    AppendChild(t);
    t = NextCodeToken(*this);
    if (t->Kind != kKindDo) Reject(t, "Parsing Error in <Exception Handler>, DO expected but not found.");
  } else if (t->Kind != kKindDo) {
    Reject(t, "Parsing Error in <Exception Handler>, COLON or DO expected but not found.");
  }
  AppendChild(t);
  t = NextCodeToken(*this);
  // In "on E do ;" the ";" must go back, because the exception block looks for it after the
  // handler.
  if (InTerminationSet(*t, set)) {
    tokenizer().GiveBack();  // a handler without statement
    return;
  }
  ParseChild<Statement>(t, set);
}

}  // namespace engine
