/*
 * Gathers runs of tokens into constructs and leaves the token after the run with the tokenizer, so
 * the caller reads it next. Expression counts open parentheses and brackets to tell an ending
 * token from a nested one. VariableIdentifier alternates between names and dots and stops at the
 * first token that does not join on directly.
 */
#include "engine/constructs/statements/expression.h"

#include "engine/entry/engine_parts.h"
#include "engine/lexer/tokenizer.h"
#include "engine/tree/termination_sets.h"

namespace engine {

void Expression::Parse(Token* first, int set) {
  // One test passes the common token, which is simply taken.
  KindSet special(set);
  special.Add(kKindLeftParen).Add(kKindLeftBracket).Add(kKindRightParen).Add(kKindRightBracket);
  int parens = 0;
  int brackets = 0;
  for (Token* t = first;; t = NextToken("Expression")) {
    if (!special.Contains(t->Kind)) {
      AppendChild(t);
      continue;
    }
    if (t->Kind == kKindLeftParen) {
      ++parens;
    } else if (t->Kind == kKindLeftBracket) {
      ++brackets;
    } else if (t->Kind == kKindRightParen && parens > 0) {
      --parens;
    } else if (t->Kind == kKindRightBracket && brackets > 0) {
      --brackets;
    } else if (parens == 0 && brackets == 0 && InTerminationSet(*t, set)) {
      // With comma in the set, "a[1, 2], b" keeps the first comma, read while brackets is 1, and
      // ends at the second.
      tokenizer().GiveBack();
      if (t->Kind == kKindSemicolon) AppendChild(new CopiedToken(*t));
      return;
    }
    AppendChild(t);
  }
}

namespace {
bool HasLeadingWhiteSpace(const Token& t) { return t.LeadLength != 0; }
}  // namespace

void VariableIdentifier::Parse(Token* first, int) {
  static constexpr const char* kTitle = "Variable Identifier";
  Tokenizer& tk = tokenizer();
  AppendChild(first);
  bool expectDot = true;
  for (;;) {
    Token* t = NextToken(kTitle);
    if (IsNewlineOrComment(*t) || HasLeadingWhiteSpace(*t) || (expectDot && t->Kind != kKindPeriod)) {
      tk.GiveBack();
      return;
    }
    if (expectDot) {
      // A dot belongs to the name only when a name follows it directly.
      tk.Mark();
      // The look-ahead is undone by Reset, so the token after the dot is read again in the next
      // round.
      Token* after = LookAheadToken(t);
      bool joined = after && !IsNewlineOrComment(*after) && !HasLeadingWhiteSpace(*after);
      tk.Reset();
      if (!joined) {
        tk.GiveBack();
        return;
      }
    }
    AppendChild(t);
    expectDot = !expectDot;
  }
}

}  // namespace engine
