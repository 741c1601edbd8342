#include "engine/constructs/statements/compound_statement.h"

#include <optional>

#include "engine/constructs/statements/statement.h"
#include "engine/constructs/statements/statement_list.h"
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

template <class AfterStatement>
void CompoundStatement::ParseList(Token* first, AfterStatement afterStatement) {
  static constexpr StatementListRule kRule{kEndOrSemicolon, kEndSet, true, false,
                                           "Parsing Error in <Compound Statement>, semicolon or END expected but not found."};
  AppendChild(first);
  Token* t = NextToken(ConstructTitle(Id));
  while (IsNewlineOrComment(*t)) {
    AppendChild(t);
    t = NextToken(ConstructTitle(Id));
  }
  // Even end starts a statement there, which gives it back at once.
  AppendChild(ParseStatementList(t, kRule, afterStatement));
}

void CompoundStatement::Parse(Token* first, int) {
  ParseList(first, [] {});
}

// Writes the list's children from the first on, each at its indentation in
// the current context, and destroys them.
class CompoundStatement::Writer {
 public:
  explicit Writer(CompoundStatement& list) : list_(list), level_(output().IndentLevel) {
    const IndentGroup* group = StatementPartGroup(ContextConstructId());
    beginKeyword_ = group ? (*group)[settings::BeginKeyword] : 0;
    block_ = group ? (*group)[settings::Block] : 1;
    endKeyword_ = group ? (*group)[settings::EndKeyword] : 0;
  }

  // The children before stop; all of them for null.
  void WriteUpTo(const Node* stop) {
    OutputManager& out = output();
    while (list_.FirstChild && list_.FirstChild != stop) {
      const std::int16_t raise = begun_ ? IsEndToken(list_.FirstChild) ? endKeyword_ : block_ : beginKeyword_;
      begun_ = true;
      out.IndentLevel = static_cast<std::int16_t>(level_ + raise);
      list_.WriteAndDestroyFirstChild();
    }
    out.IndentLevel = level_;
  }

 private:
  CompoundStatement& list_;
  const std::int16_t level_;
  std::int16_t beginKeyword_;
  std::int16_t block_;
  std::int16_t endKeyword_;
  bool begun_ = false;  // begin is written
};

void CompoundStatement::Manipulate() {
  if (options().flag(settings::Option::AssignmentLineUp)) LineUpAssignments();
  Writer(*this).WriteUpTo(nullptr);
}

void CompoundStatement::ParseAndWrite(Token* first) {
  Writer writer(*this);
  const LineUpRule rule = AssignmentRule();
  std::optional<MemberGroups> groups;
  if (options().flag(settings::Option::AssignmentLineUp)) groups.emplace(rule);
  Node* taken = nullptr;  // the last child the line-up has seen, while unwritten
  auto takeNewChildren = [&] {
    if (!groups) return;
    for (Node* n = taken ? taken->Next : FirstChild; n; n = n->Next) {
      groups->Take(n);
      taken = n;
    }
  };
  // A group still open may yet grow, so its members and what follows them
  // wait; the rest is final.
  ParseList(first, [&] {
    takeNewChildren();
    Node* open = groups ? groups->OpenGroup() : nullptr;
    if (!open) taken = nullptr;
    writer.WriteUpTo(open);
  });
  takeNewChildren();
  if (groups) groups->Finish();
  writer.WriteUpTo(nullptr);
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
      // never across a compiler directive, which would then switch other code,
      // nor across a stray character, which belongs to the code after it.
      bool lineBreakBetween = false;
      bool directiveBetween = false;
      for (Node* n = keyword.Next; n != statement; n = n->Next) {
        if (!n->IsToken()) continue;
        const Token& t = *static_cast<Token*>(n);
        lineBreakBetween |= t.Kind == kKindNewline || t.Kind == kKindLineComment;
        directiveBetween |= IsCompilerDirective(t) || t.Kind == kKindStray;
      }
      if (directiveBetween) break;
      if (lineBreakBetween && IsNewlineToken(begin.Next)) begin.DeleteNext();
      // What stood between them follows begin in the statement list, where
      // a second run finds it, and is written at the list's level. Blanks at
      // the end of the keyword's line would stay behind begin.
      if (keyword.Next != statement) {
        Node* last = keyword.Next;
        for (;; last = last->Next) {
          if (IsNewlineToken(last)) static_cast<Token*>(last)->PreSpaces = 0;
          if (last->Next == statement) break;
        }
        last->Next = begin.Next;
        begin.Next = keyword.Next;
        keyword.Next = statement;
        if (!last->Next) LastChild = last;
        MayHoldLineBreak = true;
      }
      begin.PreSpaces = 1;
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
