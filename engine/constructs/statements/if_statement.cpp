/*
 * Reads an if statement into keyword, condition, then, statement part and an optional else with
 * its part, and later lays these children out and writes them. All changes to the tree come first,
 * then the children are written in order, then any line break after an end is requested. The else
 * part shares this construct with the then part, so its own settings are reached by switching the
 * construct's Id and the context id for a time.
 */
#include "engine/constructs/statements/if_statement.h"

#include "engine/constructs/statements/expression.h"
#include "engine/constructs/statements/statement.h"
#include "engine/constructs/statements/structured_statement.h"
#include "engine/entry/engine_error.h"
#include "engine/entry/engine_parts.h"
#include "engine/entry/output_manager.h"
#include "engine/lexer/tokenizer.h"
#include "engine/options/format_options.h"
#include "engine/tree/termination_sets.h"

namespace engine {

namespace {

using settings::Group;
using settings::Option;

// The then part also ends at else.
int ThenPartSet(int set) {
  // An if inside a list that ends at end or semicolon gets kEndOrSemicolon and reads its then part
  // with kEndSemicolonElse. A set that is already one of the results comes back unchanged.
  switch (set) {
    case kEndSet: return kEndOrElse;
    case kEndOrSemicolon: return kEndSemicolonElse;
    case kSemicolonOrUntil: return kEndSemicolonUntilElse;
    case kFinalizationEndSemicolon: return kFinalizationEndSemicolonElse;
    case kSemicolonFinallyExcept: return kSemicolonFinallyExceptElse;
    default: return set;
  }
}

}  // namespace

void IfStatement::Parse(Token* first, int set) {
  AppendChild(first);
  ParseChild<Expression>(NextCodeToken(*this), kThenSet);
  Token* t = NextCodeToken(*this);
  if (t->Kind != kKindThen) Reject(t, "Parsing Error in <If Statement>, THEN expected but not found.");
  AppendChild(t);
  ParseChild<Statement>(NextCodeToken(*this), ThenPartSet(set));
  t = NextCodeToken(*this);
  if (t->Kind == kKindElse) {
    AppendChild(t);
    // The else part gets the caller's set as it is, so a further else ends it only if that set
    // holds else.
    ParseChild<Statement>(NextCodeToken(*this), set);
    return;
  }
  // An else always belongs to the nearest if; a then part that ended at
  // another token of its own set belongs nowhere.
  if (!InTerminationSet(*t, set)) Reject(t, "Parsing Error in <If Statement>, unidentifiable token in construct.");
  // The token belongs to the caller, which reads it again as the end of this statement.
  tokenizer().GiveBack();
}

void IfStatement::Manipulate() {
  const FormatOptions& o = options();
  const std::int16_t elseOption = o.value(Option::IfElseOption);

  // The condition is a construct of its own, so the first "then" among the
  // children is the statement's.
  Token* const thenToken = FindToken(kKindThen);
  auto* thenPart = static_cast<Statement*>(thenToken ? FindConstructFrom(thenToken->Next, CON_STATEMENT) : nullptr);
  if (!thenPart) fail("Manipulation Error in <If Statement>, missing then <statement part>.");
  thenPart->PlaceStatementPart(*this, *thenToken);

  Token* elseToken = FindTokenFrom(thenPart->Next, kKindElse);
  Statement* elsePart = nullptr;
  if (elseToken) {
    if (elseOption == settings::OnlyTokenOnLine3) EndLineAfterKeyword(*elseToken);
    elsePart = static_cast<Statement*>(FindConstructFrom(elseToken->Next, CON_STATEMENT));
    if (!elsePart) fail("Manipulation Error in <If Statement>, missing else <statement part>.");
    // The placement looks up its group by the Id of the construct passed in, so the Id must change
    // before the call and be restored after it.
    Id = kIfElsePartContext;
    elsePart->PlaceStatementPart(*this, *elseToken);
    Id = CON_IF_STATEMENT;
  }

  RebaseContinuationLines(FirstToken(), thenToken);

  OutputManager& out = output();
  const std::int16_t elseIndent = o.value(Option::IfElse);
  const std::int16_t savedContext = ContextConstructId();
  for (Node* n = FirstChild; n; n = n->Next) {
    if (n != elseToken) {
      EmitChild(n);
      continue;
    }
    SetContextConstructId(kIfElsePartContext);
    // The extra indentation covers the else token alone, while the else context stays set until
    // the loop is over, so that the else part is written in it too.
    out.IndentLevel = static_cast<std::int16_t>(out.IndentLevel + elseIndent);
    if (elseOption != settings::LeaveAlone) StartKeywordLine();
    EmitChild(n);
    out.IndentLevel = static_cast<std::int16_t>(out.IndentLevel - elseIndent);
  }
  SetContextConstructId(savedContext);

  // This waits until all children are written, because the break is meant for the next token
  // written.
  if (o.group(Group::If)[settings::EndOption] == settings::OnlyTokenOnLine3) thenPart->BreakAfterEnd(*this);
  if (elsePart && o.group(Group::Else)[settings::EndOption] == settings::OnlyTokenOnLine3) {
    Id = kIfElsePartContext;
    elsePart->BreakAfterEnd(*this);
    Id = CON_IF_STATEMENT;
  }
}

}  // namespace engine
