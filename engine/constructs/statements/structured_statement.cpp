/*
 * Reads past blank lines and comments for the structured statements, and breaks and indents the
 * lines they are written on. Reading appends the skipped tokens to the construct, so they are
 * written out later with it. Writing works through the shared output manager, whose IndentLevel is
 * changed for a list and put back at its end. A line break put after a keyword changes the token
 * chain, so it must be inserted before the keyword's successor is written.
 */
#include "engine/constructs/statements/structured_statement.h"

#include <algorithm>
#include <string>

#include "engine/entry/engine_error.h"
#include "engine/entry/engine_parts.h"
#include "engine/entry/output_manager.h"
#include "engine/lexer/tokenizer.h"
#include "engine/options/format_options.h"

namespace engine {

Token* NextCodeToken(Construct& construct) {
  for (;;) {
    Token* t = tokenizer().GetToken();
    if (!t) fail(std::string("Parsing Error in <") + ConstructTitle(construct.Id) + ">, unexpected end of input.");
    if (!IsNewlineOrComment(*t)) return t;
    construct.AppendChild(t);
  }
}

void StartKeywordLine() {
  OutputManager& out = output();
  if (out.AtLineStart || out.PendingLineBreak) return;
  std::string_view lineBreak = out.LineBreak();
  out.WriteText(lineBreak.data(), static_cast<std::int32_t>(lineBreak.size()));
}

void EndLineAfterKeyword(Token& keyword) {
  const Node* next = keyword.Next;
  if (next && next->IsToken() && static_cast<const Token*>(next)->Class == kClassNewline) return;
  GeneratedToken* lineBreak = GeneratedToken::NewLineBreak();
  lineBreak->Next = keyword.Next;
  keyword.Next = lineBreak;
}

void EmitIndentedList(Construct& list, std::int16_t body, std::initializer_list<TokenKind> between, TokenKind closing) {
  OutputManager& out = output();
  const std::int16_t level = out.IndentLevel;
  const auto deeper = static_cast<std::int16_t>(level + body);
  list.EmitChild(list.FirstChild);
  out.IndentLevel = deeper;
  // With level 1 and body 2, statements are written at 3, a finally at 1 and those after it at 3
  // again. Only direct children are compared, so the end of a nested statement does not lower the
  // level.
  for (Node* n = list.FirstChild->Next; n; n = n->Next) {
    const auto* t = n->IsToken() ? static_cast<const Token*>(n) : nullptr;
    if (t && t->Kind == closing) {
      out.IndentLevel = level;
    } else if (t && std::find(between.begin(), between.end(), t->Kind) != between.end()) {
      out.IndentLevel = level;
      list.EmitChild(n);
      out.IndentLevel = deeper;
      continue;
    }
    list.EmitChild(n);
  }
  out.IndentLevel = level;
}

void LineUpAssignmentsIfWanted(StatementSequence& list) {
  if (options().flag(settings::Option::AssignmentLineUp)) list.LineUpAssignments();
}

}  // namespace engine
