#pragma once
// The statement lists of the compound statement, the try statement's two
// parts, the exception block, the case statement's else part, the repeat
// statement and the initialization and finalization blocks: statements
// separated by ";" up to a token that closes the list. They differ only in
// the rule below.

#include "engine/constructs/statements/statement.h"
#include "engine/tree/construct.h"
#include "engine/tree/termination_sets.h"

namespace engine {

struct StatementListRule {
  int StatementSet;  // the set each statement is parsed with
  int ClosingSet;    // its tokens, ";" aside, close the list
  // A list that starts at its closing token still holds a statement, an
  // empty one.
  bool StatementWhenEmpty = true;
  // Every ";" is followed by a statement, an empty one before the closing
  // token.
  bool StatementAfterEverySemicolon = false;
  // The message when a statement is followed by neither ";" nor the closing
  // token; null: another statement follows.
  const char* MissingSeparator = nullptr;
};

// Newline and comment tokens between the statements go into the list.
template <class AfterSemicolon>
Token* Construct::ParseStatementList(Token* t, const StatementListRule& rule, AfterSemicolon afterSemicolon) {
  const char* title = ConstructTitle(Id);
  auto nextCode = [&] {
    for (;;) {
      Token* next = NextToken(title);
      if (!IsNewlineOrComment(*next)) return next;
      AppendChild(next);
    }
  };
  auto closes = [&](const Token& token) {
    return token.Kind != kKindSemicolon && InTerminationSet(token, rule.ClosingSet);
  };
  if (!rule.StatementWhenEmpty && closes(*t)) return t;
  for (;;) {
    ParseChild<Statement>(t, rule.StatementSet);
    t = nextCode();
    if (t->Kind == kKindSemicolon) {
      AppendChild(t);
      afterSemicolon();
      t = nextCode();
      if (!rule.StatementAfterEverySemicolon && closes(*t)) return t;
    } else if (closes(*t)) {
      return t;
    } else if (rule.MissingSeparator) {
      Reject(t, rule.MissingSeparator);
    }
  }
}

}  // namespace engine
