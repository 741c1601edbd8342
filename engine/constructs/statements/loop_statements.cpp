/*
 * Reads and lays out the while, with, for and repeat statements. The first three parse their own
 * heads and then meet in ParseDoAndStatementPart, which records the do token that the shared
 * Manipulate starts from. Repeat holds a statement list instead of a single part, so it has its
 * own layout. In both layouts the line breaks and moves are made in the tree before the children
 * are written.
 */
#include "engine/constructs/statements/loop_statements.h"

#include <string>

#include "engine/constructs/statements/expression.h"
#include "engine/constructs/statements/statement.h"
#include "engine/constructs/statements/statement_list.h"
#include "engine/constructs/statements/structured_statement.h"
#include "engine/entry/engine_error.h"
#include "engine/entry/engine_parts.h"
#include "engine/options/format_options.h"
#include "engine/tree/layout.h"
#include "engine/tree/termination_sets.h"

namespace engine {

using settings::Group;

// ---- While, for and with ----

void DoStatement::ParseDoAndStatementPart(Token* doToken, int set) {
  AppendChild(doToken);
  // Kept so that Manipulate finds the statement part behind do and knows where the head ends,
  // without searching the children.
  DoToken = doToken;
  ParseChild<Statement>(NextCodeToken(*this), set);
}

void WhileStatement::Parse(Token* first, int set) {
  AppendChild(first);
  ParseChild<Expression>(NextCodeToken(*this), kDoSet);
  Token* t = NextCodeToken(*this);
  if (t->Kind != kKindDo) Reject(t, "Parsing Error in <While Statement>, DO expected but not found.");
  ParseDoAndStatementPart(t, set);
}

void WithStatement::Parse(Token* first, int set) {
  AppendChild(first);
  for (;;) {
    // Each round reads one expression and the token that ended it: "with a, b do" takes a and the
    // comma, then b and do, and leaves the loop through the statement part.
    ParseChild<Expression>(NextCodeToken(*this), kCommaOrDo);
    Token* t = NextCodeToken(*this);
    if (t->Kind == kKindDo) {
      ParseDoAndStatementPart(t, set);
      return;
    }
    if (t->Kind != kKindComma) Reject(t, "Parsing Error in <With Statement>, DO or comma expected but not found.");
    AppendChild(t);
  }
}

void ForStatement::Parse(Token* first, int set) {
  AppendChild(first);
  AppendChild(NextCodeToken(*this));  // the control variable, whatever it is
  Token* t = NextCodeToken(*this);
  if (t->Kind != kKindAssign)
    Reject(t, "Parsing Error in <For Statement>, assignment operator expected but not found.");
  AppendChild(t);
  // The start value ends at to or downto, which is then read as a child of its own; the end value
  // after it is a second expression.
  ParseChild<Expression>(NextCodeToken(*this), kToOrDownto);
  t = NextCodeToken(*this);
  if (t->Kind != kKindTo && t->Kind != kKindDownto)
    Reject(t, "Parsing Error in <For Statement>, TO or DOWNTO expected but not found.");
  AppendChild(t);
  ParseChild<Expression>(NextCodeToken(*this), kDoSet);
  // The end value's expression ends only at do.
  ParseDoAndStatementPart(NextCodeToken(*this), set);
}

void DoStatement::Manipulate() {
  // Without a do token or a statement behind it there is nothing to place, and the layout fails
  // before any child is written.
  auto* part = static_cast<Statement*>(DoToken ? FindConstructFrom(DoToken->Next, CON_STATEMENT) : nullptr);
  if (!part) fail(std::string("Manipulation Error in <") + ConstructTitle(Id) + ">, missing DO <statement part>.");
  part->PlaceStatementPart(*this, *DoToken);
  RebaseContinuationLines(FirstToken(), DoToken);
  EmitChildren();
  // The break can be asked for only now: requested before EmitChildren, it would fall ahead of the
  // statement's own tokens.
  if ((*StatementPartGroup(Id))[settings::EndOption] == settings::OnlyTokenOnLine3) part->BreakAfterEnd(*this);
}

// ---- RepeatStatement ----

void RepeatStatement::Parse(Token* first, int set) {
  // Even until starts a statement after a ";".
  static constexpr StatementListRule kList{
      kSemicolonOrUntil, kSemicolonOrUntil, true, true,
      "Parsing Error in <Repeat Statement>, semicolon or UNTIL expected but not found."};
  AppendChild(first);
  // The list hands back the token that ended it, here until, which becomes a child after the
  // statements. RepeatStatement::Manipulate looks for that token.
  AppendChild(ParseStatementList(NextCodeToken(*this), kList, [] {}));
  // The condition ends by the caller's set, since nothing of the repeat statement follows it.
  ParseChild<Expression>(NextCodeToken(*this), set);
}

void RepeatStatement::Manipulate() {
  const IndentGroup& group = options().group(Group::Repeat);
  // "Start New Line" puts repeat at the start of a line, "Only Token On
  // Line" also the first statement after it.
  const std::int16_t beginOption = group[settings::BeginOption];
  if (beginOption != settings::LeaveAlone) StartKeywordLine();
  if (beginOption == settings::OnlyTokenOnLine3) AddNewLineAfterThisIfNecessary(FirstChild);
  // The break goes in ahead of until, behind the last statement, so this must run before the list
  // is written.
  if (group[settings::EndOption] != settings::LeaveAlone) AddNewLineIfNecessary(FindTokenPredecessor(kKindUntil), this);
  LineUpAssignmentsIfWanted(*this);
  EmitIndentedList(*this, group[settings::Block], {}, kKindUntil);
}

}  // namespace engine
