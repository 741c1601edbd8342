#include "engine/constructs/statements/compound_statement.h"

#include "engine/constructs/statements/statement.h"
#include "engine/entry/engine_parts.h"
#include "engine/entry/output_manager.h"
#include "engine/tree/layout.h"
#include "engine/tree/termination_sets.h"

namespace engine {

namespace {

bool IsNewlineToken(const Node* n) {
  return n && n->IsToken() && static_cast<const Token*>(n)->Class == kClassNewline;
}

bool IsEndToken(const Node* n) { return n->IsToken() && static_cast<const Token*>(n)->Kind == kKindEnd; }

}  // namespace

void CompoundStatement::Parse(Token* first, int) {
  static constexpr const char* kTitle = "Compound Statement";
  AppendChild(first);
  int state = 1;
  for (;;) {
    Token* t = NextToken(kTitle);
    if (IsNewlineOrComment(*t)) {
      AppendChild(t);
      continue;
    }
    if (state == 2) {
      if (t->Kind == kKindSemicolon) {
        AppendChild(t);
        state = 3;
        continue;
      }
      if (t->Kind != kKindEnd)
        Reject(t, "Parsing Error in <Compound Statement>, semicolon or END expected but not found.");
      AppendChild(t);
      return;
    }
    if (state == 3 && t->Kind == kKindEnd) {
      AppendChild(t);
      return;
    }
    // In state 1 even end starts a statement, which gives it back at once.
    ParseChild<Statement>(t, kEndOrSemicolon);
    state = 2;
  }
}

void CompoundStatement::Manipulate() {
  if (options().flag(settings::Option::AssignmentLineUp)) LineUpAssignments();
  const IndentGroup* group = StatementPartGroup(ContextConstructId());
  std::int16_t beginKeyword = group ? (*group)[settings::BeginKeyword] : 0;
  std::int16_t block = group ? (*group)[settings::Block] : 1;
  std::int16_t endKeyword = group ? (*group)[settings::EndKeyword] : 0;
  OutputManager& out = output();
  const std::int16_t level = out.IndentLevel;
  out.IndentLevel = static_cast<std::int16_t>(level + beginKeyword);
  WriteAndDestroyFirstChild();
  out.IndentLevel = static_cast<std::int16_t>(level + block);
  while (FirstChild) {
    if (IsEndToken(FirstChild)) out.IndentLevel = static_cast<std::int16_t>(level + endKeyword);
    WriteAndDestroyFirstChild();
  }
  out.IndentLevel = level;
}

// The list is consumed as it is written: nothing looks at a written child
// again, so each is destroyed at once, while its nodes are still in the
// cache, rather than in another walk over the whole tree later.
void CompoundStatement::WriteAndDestroyFirstChild() {
  Node* n = FirstChild;
  if (n->IsToken())
    static_cast<Token*>(n)->Output();
  else
    static_cast<Statement*>(n)->ManipulateInList();  // the list holds tokens and the statements its Parse made
  FirstChild = n->Next;
  if (!FirstChild) LastChild = nullptr;
  delete n;
}

void CompoundStatement::PlaceBeginAndEnd(Construct& context, Token& keyword) {
  const IndentGroup* group = StatementPartGroup(context.Id);
  if (!group) return;
  Token& begin = *static_cast<Token*>(FirstChild);
  switch ((*group)[settings::BeginOption]) {
    case settings::StartNewLine:
    case settings::OnlyTokenOnLine4:
      AddNewLineIfNecessary(FindConstructPredecessorFrom(&keyword, CON_STATEMENT), &context);
      if ((*group)[settings::BeginOption] == settings::OnlyTokenOnLine4 && !IsNewlineToken(begin.Next)) {
        GeneratedToken* lineBreak = GeneratedToken::NewLineBreak();
        lineBreak->Next = begin.Next;
        begin.Next = lineBreak;
      }
      break;
    case settings::MoveToConstructLine: {
      Node* statement = FindConstructFrom(keyword.Next, CON_STATEMENT);
      if (!statement) break;
      // begin moves to the keyword's line, across what stands between them;
      // never across a compiler directive, which would then switch other code.
      bool lineBreakBetween = false;
      bool directiveBetween = false;
      for (Node* n = keyword.Next; n != statement; n = n->Next) {
        if (!n->IsToken()) continue;
        const Token& t = *static_cast<Token*>(n);
        lineBreakBetween |= t.Kind == kKindNewline || t.Kind == kKindLineComment;
        directiveBetween |= IsCompilerDirective(t);
      }
      if (directiveBetween) break;
      if (lineBreakBetween && IsNewlineToken(begin.Next)) begin.DeleteNext();
      auto* copy = new CopiedToken(begin);
      copy->PreSpaces = 1;
      copy->Next = keyword.Next;
      keyword.Next = copy;
      break;
    }
    default: break;
  }
  if ((*group)[settings::EndOption] != settings::LeaveAlone)
    AddNewLineIfNecessary(FindTokenPredecessorFrom(FirstChild, kKindEnd), this);
}

void CompoundStatement::BreakAfterEnd(Construct& context) {
  const IndentGroup* group = StatementPartGroup(context.Id);
  if (group && (*group)[settings::EndOption] == settings::OnlyTokenOnLine3) output().SetPendingLineBreak();
}

}  // namespace engine
