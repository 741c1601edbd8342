/*
 * Parses a case statement into its selector, its items and an optional else part, and lays it out.
 * Manipulate first settles the line breaks around else and end, then walks the children once,
 * changing the shared indent level at of, else and end while it emits them. Case holds the labels
 * of one item and remembers the colon and the statement, so that it can place the statement after
 * the colon when it is laid out.
 */
#include "engine/constructs/statements/case_statement.h"

#include "engine/constructs/statements/expression.h"
#include "engine/constructs/statements/statement.h"
#include "engine/constructs/statements/statement_list.h"
#include "engine/constructs/statements/structured_statement.h"
#include "engine/entry/engine_error.h"
#include "engine/entry/engine_parts.h"
#include "engine/entry/output_manager.h"
#include "engine/options/format_options.h"
#include "engine/tree/layout.h"
#include "engine/tree/termination_sets.h"

namespace engine {

// ---- CaseStatement ----

void CaseStatement::Parse(Token* first, int) {
  AppendChild(first);
  ParseChild<Expression>(NextCodeToken(*this), kOfSet);
  Token* t = NextCodeToken(*this);
  if (t->Kind != kKindOf) Reject(t, "Parsing Error in <Case Statement>, OF token expected but not found.");
  AppendChild(t);
  // The items, each but the last ended by ";".
  t = NextCodeToken(*this);
  for (;;) {
    ParseChild<Case>(t, kEndSemicolonElse);
    t = NextCodeToken(*this);
    if (t->Kind == kKindSemicolon) {
      AppendChild(t);
      t = NextCodeToken(*this);
    } else if (t->Kind != kKindEnd && t->Kind != kKindElse) {
      Reject(t, "Parsing Error in <Case Statement>, semicolon or IF or ELSE expected but not found.");
    }
    // This also tests the token read after a ";", so in "1: A; end" the last semicolon does not
    // start another item.
    if (t->Kind == kKindEnd || t->Kind == kKindElse) break;
  }
  AppendChild(t);
  if (t->Kind == kKindEnd) return;
  // The else part: a statement list of at least one statement, which may be
  // empty; two statements in it need no ";" between them.
  static constexpr StatementListRule kElseList{kEndOrSemicolon, kEndSet};
  AppendChild(ParseStatementList(NextCodeToken(*this), kElseList, [] {}));
}

void CaseStatement::Manipulate() {
  const IndentGroup& group = options().group(settings::Group::Case);
  const std::int16_t elseOption = group[settings::BeginOption];
  const std::int16_t endOption = group[settings::EndOption];

  Token* elseToken = FindToken(kKindElse);
  if (elseToken) {
    auto* elseStatement = static_cast<Statement*>(FindConstructFrom(elseToken->Next, CON_STATEMENT));
    if (!elseStatement) fail("Manipulation Error in <Case Statement>, missing <statement> part of else>.");
    if (elseOption == settings::OnlyTokenOnLine3) EndLineAfterKeyword(*elseToken);
    // PlaceStatementPart is handed this construct, so the id stands for the else part during the
    // call and is put back right after it.
    Id = kCaseElsePartContext;
    elseStatement->PlaceStatementPart(*this, *elseToken);
    Id = CON_CASE_STATEMENT;
  }
  if (endOption != settings::LeaveAlone && FindToken(kKindEnd))
    AddNewLineIfNecessary(FindTokenPredecessor(kKindEnd), this);

  OutputManager& out = output();
  const std::int16_t items = group[settings::Block];
  const std::int16_t elseStatements = group[settings::BeginKeyword];
  const std::int16_t savedContext = ContextConstructId();
  bool elseWritten = false;
  // The level is changed before of and end are emitted, and on both sides of else. From level 3,
  // with 1 for items and 2 for else statements: of raises it to 4, else is written at 3, its
  // statements at 5, and end at 3 again. Without an else part, end takes back the 1 that of added.
  for (Node* n = FirstChild; n; n = n->Next) {
    const TokenKind kind = n->IsToken() ? static_cast<Token*>(n)->Kind : kNoClosingKeyword;
    if (kind == kKindOf) {
      out.IndentLevel = static_cast<std::int16_t>(out.IndentLevel + items);
    } else if (n == elseToken) {
      // Stays in force for the rest of the children, end included; the saved context is restored
      // after the loop.
      SetContextConstructId(kCaseElsePartContext);
      out.IndentLevel = static_cast<std::int16_t>(out.IndentLevel - items);
      if (elseOption != settings::LeaveAlone) StartKeywordLine();
      EmitChild(n);
      out.IndentLevel = static_cast<std::int16_t>(out.IndentLevel + elseStatements);
      elseWritten = true;
      continue;
    } else if (kind == kKindEnd) {
      out.IndentLevel = static_cast<std::int16_t>(out.IndentLevel - (elseWritten ? elseStatements : items));
    }
    EmitChild(n);
  }
  SetContextConstructId(savedContext);

  if (endOption == settings::OnlyTokenOnLine3) out.SetPendingLineBreak();
}

// ---- Case ----

void Case::Parse(Token* first, int set) {
  // Label values and ranges up to the colon.
  for (Token* t = first;; t = NextCodeToken(*this)) {
    // One pass takes a single value or a range with the separator after it. "1, 3..5:" needs two:
    // 1 and the comma, then 3, the range token, 5 and the colon, which ends the labels.
    ParseChild<Expression>(t, kRangeCommaColon);
    t = NextCodeToken(*this);
    if (t->Kind == kKindRange) {
      AppendChild(t);
      ParseChild<Expression>(NextCodeToken(*this), kCommaOrColon);
      t = NextCodeToken(*this);
      if (t->Kind != kKindComma && t->Kind != kKindColon)
        Reject(t, "Parsing Error in <Case>, comma or colon expected but not found.");
    } else if (t->Kind != kKindComma && t->Kind != kKindColon) {
      Reject(t, "Parsing Error in <Case>, ellipse or comma or colon expected but not found.");
    }
    AppendChild(t);
    if (t->Kind == kKindColon) {
      Colon = t;
      break;
    }
  }
  ItemStatement = &ParseChild<Statement>(NextCodeToken(*this), set);
}

void Case::Manipulate() {
  // Has to come before EmitChildren, since the placement must be settled when the statement is
  // written.
  if (ItemStatement && Colon) ItemStatement->PlaceStatementPart(*this, *Colon);
  EmitChildren();
}

}  // namespace engine
