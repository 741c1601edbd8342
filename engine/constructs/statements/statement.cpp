#include "engine/constructs/statements/statement.h"

#include <algorithm>

#include "engine/constructs/statements/compound_statement.h"
#include "engine/constructs/statements/expression.h"
#include "engine/entry/engine_parts.h"
#include "engine/entry/output_manager.h"
#include "engine/lexer/tokenizer.h"
#include "engine/tree/layout.h"
#include "engine/tree/statement_sequence.h"
#include "engine/tree/termination_sets.h"

namespace engine {

namespace {

using settings::Group;
using settings::Option;

// The construct that a statement starting with this keyword is.
ConstructId StructuredStatementFor(TokenKind kind) {
  switch (kind) {
    case kKindGoto: return CON_GOTO_STATEMENT;
    case kKindBegin: return CON_COMPOUND_STATEMENT;
    case kKindIf: return CON_IF_STATEMENT;
    case kKindCase: return CON_CASE_STATEMENT;
    case kKindRepeat: return CON_REPEAT_STATEMENT;
    case kKindWhile: return CON_WHILE_STATEMENT;
    case kKindFor: return CON_FOR_STATEMENT;
    case kKindWith: return CON_WITH_STATEMENT;
    case kKindTry: return CON_TRY_STATEMENT;
    case kKindAsm: return CON_ASM_BLOCK;
    default: return CON_UNDEFINED;
  }
}

bool IsConstruct(const Node* n, std::int16_t id) {
  return n && !n->IsToken() && static_cast<const Construct*>(n)->Id == id;
}

// The group whose SingleLineOption places a single statement; the case
// contexts have none.
const IndentGroup* SingleStatementGroup(std::int16_t id) {
  switch (id) {
    case CON_IF_STATEMENT:
    case kIfElsePartContext:
    case CON_WHILE_STATEMENT:
    case CON_FOR_STATEMENT:
    case CON_WITH_STATEMENT: return StatementPartGroup(id);
    default: return nullptr;
  }
}

// The last token of code below c that is written; null when there is none.
Token* LastCodeToken(const Construct& c) {
  Token* last = nullptr;
  for (Node* n = c.FirstChild; n; n = n->Next) {
    if (!n->IsToken()) {
      if (Token* t = LastCodeToken(*static_cast<Construct*>(n))) last = t;
      continue;
    }
    auto* t = static_cast<Token*>(n);
    if (!IsNewlineOrComment(*t) && !t->SkipOutput) last = t;
  }
  return last;
}

// Set while Statement hands an assignment the look-ahead that found its
// ":=", so the assignment takes those tokens at once instead of reading them
// again.
bool gLeftSideLookedAhead = false;

struct LeftSideLookedAhead {
  LeftSideLookedAhead() { gLeftSideLookedAhead = true; }
  ~LeftSideLookedAhead() { gLeftSideLookedAhead = false; }
  LeftSideLookedAhead(const LeftSideLookedAhead&) = delete;
  LeftSideLookedAhead& operator=(const LeftSideLookedAhead&) = delete;
};

}  // namespace

const IndentGroup* StatementPartGroup(std::int16_t contextId) {
  const FormatOptions& o = options();
  switch (contextId) {
    case CON_IF_STATEMENT: return &o.group(Group::If);
    case kIfElsePartContext: return &o.group(Group::Else);
    case CON_CASE_STATEMENT:
    case CON_CASE: return &o.group(Group::CaseConstants);
    case kCaseElsePartContext: return &o.group(Group::CaseElse);
    case CON_WHILE_STATEMENT: return &o.group(Group::While);
    case CON_FOR_STATEMENT: return &o.group(Group::For);
    case CON_WITH_STATEMENT: return &o.group(Group::With);
    default: return nullptr;
  }
}

// ---- Statement ----

void Statement::Parse(Token* first, int set) {
  static constexpr const char* kTitle = "Statement";
  Tokenizer& tk = tokenizer();
  Token* t = first;
  int state = 1;
  for (;; t = NextToken(kTitle)) {
    if (IsNewlineOrComment(*t)) {
      AppendChild(t);
      continue;
    }
    if (state == 3) {
      if (t->Kind != kKindColon) Reject(t, "Parsing Error in <Statement>, label colon expected but not found.");
      AppendChild(t);
      state = 2;
      continue;
    }
    // States 1 and 2: the statement starts here.
    if (ConstructId sub = StructuredStatementFor(t->Kind)) {
      ParseChild(sub, t, sub == CON_ASM_BLOCK ? kNoSet : set);
      return;
    }
    if (InTerminationSet(*t, set)) {
      tk.GiveBack();
      return;
    }
    // Only the tokens after this one tell a label, an assignment and a plain
    // statement apart.
    tk.Mark();
    for (int n = 1;;) {
      Token* a = LookAheadToken(t);
      if (!a) {
        tk.Reset();
        Reject(t, "Parsing Error in <Statement>, unexpected end of input.");
      }
      if (IsNewlineOrComment(*a)) continue;
      if (n == 1 && a->Kind == kKindColon && state == 1) {
        tk.Reset();
        AppendChild(t);
        state = 3;
        break;
      }
      if (a->Kind == kKindAssign) {
        tk.Reset();
        LeftSideLookedAhead lookedAhead;
        ParseChild<AssignmentStatement>(t, set);
        return;
      }
      if (InTerminationSet(*a, set)) {
        // The rest of the statement is the look-ahead up to a, which is
        // given back.
        tk.Reset();
        AppendChild(t);
        tk.Redeliver([this, a](Token* x) {
          if (x != a) AppendChild(x);
        });
        tk.GiveBack();
        return;
      }
      ++n;
    }
  }
}

void Statement::Manipulate() {
  if (IsConstruct(FirstChild, CON_COMPOUND_STATEMENT)) {
    EmitChildren();
    return;
  }
  const IndentGroup* group = StatementPartGroup(ContextConstructId());
  std::int16_t raise = group ? (*group)[settings::SingleLine] : 0;
  OutputManager& out = output();
  out.IndentLevel = static_cast<std::int16_t>(out.IndentLevel + raise);
  EmitChild(FirstChild);
  out.IndentLevel = static_cast<std::int16_t>(out.IndentLevel - raise);
  for (Node* n = FirstChild->Next; n; n = n->Next) EmitChild(n);
}

void Statement::PlaceStatementPart(Construct& context, Token& keyword) {
  if (!FirstChild) return;
  if (FirstChild->IsToken()) {
    PlaceSingleStatement(context, *this, keyword);
    return;
  }
  auto& first = *static_cast<Construct*>(FirstChild);
  if (first.Id == CON_COMPOUND_STATEMENT)
    static_cast<CompoundStatement&>(first).PlaceBeginAndEnd(context, keyword);
  else if (first.Id == CON_ASSIGNMENT_STATEMENT)
    PlaceSingleStatement(context, first, keyword);
}

void Statement::BreakAfterEnd(Construct& context) {
  if (IsConstruct(FirstChild, CON_COMPOUND_STATEMENT))
    static_cast<CompoundStatement*>(FirstChild)->BreakAfterEnd(context);
}

void Statement::PlaceSingleStatement(Construct& context, Construct& target, Token& keyword) {
  const IndentGroup* group = SingleStatementGroup(context.Id);
  if (!group) return;
  std::int16_t option = (*group)[settings::SingleLineOption];
  if (option == settings::LeaveAlone) return;
  if (option == settings::StartNewLine) {
    AddNewLineIfNecessary(FindConstructPredecessorFrom(&keyword, CON_STATEMENT), &context);
    return;
  }
  // Joined to the keyword's line. The comments between the keyword and the
  // statement move behind it. A compiler directive among them would then
  // switch different code, a line comment cannot stand in front of code on
  // its line, and a stray character (the "&" of "&file") belongs to the code
  // after it: with any of them, nothing is joined.
  Node* statement = FindConstructFrom(keyword.Next, CON_STATEMENT);
  if (!statement) return;
  for (Node* n = keyword.Next; n != statement; n = n->Next) {
    if (!n->IsToken()) continue;
    const auto& t = *static_cast<Token*>(n);
    if (IsCompilerDirective(t) || t.Kind == kKindStray || (t.Kind == kKindLineComment && !t.SkipOutput)) return;
  }
  Node* after = LastCodeToken(target);
  if (!after) return;
  // Every line break between them goes: one left behind the statement would
  // put what follows it, its ";" perhaps, on a line of its own.
  for (Node* before = &keyword; before->Next != statement;) {
    Node* n = before->Next;
    if (n->IsToken() && static_cast<Token*>(n)->Class == kClassNewline)
      before->DeleteNext();
    else
      before = n;
  }
  if (target.FirstChild && target.FirstChild->IsToken()) static_cast<Token*>(target.FirstChild)->PreSpaces = 1;
  // The comments go where they stand when formatted again, so that they are
  // written at that level and on that line: right after the statement's last
  // code token; for an assignment's ";", which the list around the
  // statement holds, right after it there. One blank keeps them apart from
  // the code.
  auto* last = static_cast<Token*>(after);
  if (last->Kind == kKindSemicolon && !last->Plain) after = static_cast<CopiedToken*>(last)->Model;
  for (Node* n = keyword.Next; n != statement; n = n->Next) {
    auto* t = static_cast<Token*>(n);
    if (!n->IsToken() || t->Class != kClassComment || t->SkipOutput) continue;
    auto* moved = new CopiedToken(*t);
    moved->PreSpaces = 1;
    moved->Next = after->Next;
    after->Next = moved;
    after = moved;
  }
}

// ---- AssignmentStatement ----

void AssignmentStatement::Parse(Token* first, int set) {
  static constexpr const char* kTitle = "Assignment Statement";
  AppendChild(first);
  Token* t = first;
  Tokenizer& tk = tokenizer();
  if (gLeftSideLookedAhead && first->Kind != kKindAssign && tk.Redeliverable()) {
    gLeftSideLookedAhead = false;
    tk.Redeliver([this, &t](Token* x) {
      AppendChild(x);
      t = x;
    });
  }
  gLeftSideLookedAhead = false;
  while (t->Kind != kKindAssign) {
    t = NextToken(kTitle);
    AppendChild(t);
  }
  for (;;) {
    t = NextToken(kTitle);
    if (!IsNewlineOrComment(*t)) break;
    AppendChild(t);
  }
  RightSideFirst = t;
  ParseChild<Expression>(t, set);
}

bool AssignmentStatement::OperatorStartsLine() const {
  const Node* before = nullptr;
  for (const Node* n = FirstChild; n; before = n, n = n->Next) {
    if (!n->IsToken() || static_cast<const Token*>(n)->Kind != kKindAssign) continue;
    // A ":=" that begins the statement has no left side to keep apart from.
    if (!before) return true;
    if (!before->IsToken()) return false;
    const auto& t = *static_cast<const Token*>(before);
    return t.Class == kClassNewline || t.Kind == kKindLineComment;
  }
  return false;
}

bool AssignmentStatement::LeftSideSpansLines() const {
  if (!MayHoldLineBreak || OperatorStartsLine()) return false;
  for (const Node* n = FirstChild; n; n = n->Next) {
    if (!n->IsToken()) return false;
    const auto& t = *static_cast<const Token*>(n);
    if (t.Kind == kKindAssign) return false;
    if (!t.SkipOutput && t.IsLineBreak()) return true;
  }
  return false;
}

// A left side over lines is measured by its last line, from the column the
// statement starts at: its first token's blanks as re-based, then its text.
// That holds for a statement that begins its line, the only kind whose left
// side over lines is measured here; the one that leads its group measures
// itself as it writes. A ":=" that starts a line is not lined up.
std::int16_t AssignmentStatement::LeftSideWidth() {
  if (measuredAsWritten_) return LeftWidth;
  std::int32_t width = 0;
  if (MayHoldLineBreak) RebaseContinuationLines(FirstToken());
  if (FirstChild && FirstChild->IsToken() && !OperatorStartsLine()) {
    width = static_cast<std::int32_t>(static_cast<Token*>(FirstChild)->TextLength);
    bool lineStart = false;
    for (Node* n = FirstChild->Next; n && !(n->IsToken() && static_cast<Token*>(n)->Kind == kKindAssign);
         n = n->Next) {
      if (!n->IsToken()) continue;
      const Token& t = *static_cast<Token*>(n);
      if (t.SkipOutput) continue;
      if (t.Class == kClassNewline || t.Kind == kKindLineComment) {
        width = 0;
        lineStart = true;
      } else if (const std::int32_t last = t.Kind == kKindBlockComment ? t.CommentLastLineWidth(lineStart) : -1;
                 last >= 0) {
        // A comment over lines writes its last line from the indentation.
        width = last;
        lineStart = false;
      } else if (lineStart) {
        width = std::max<std::int32_t>(t.PreSpaces, 0) + static_cast<std::int32_t>(t.TextLength);
        lineStart = false;
      } else {
        width += t.WrittenWidth();
      }
    }
  }
  LeftWidth = static_cast<std::int16_t>(width > INT16_MAX ? INT16_MAX : width);
  return LeftWidth;
}

void AssignmentStatement::SetOperatorPadding(std::int16_t column) {
  if (OperatorStartsLine()) return;
  if (Token* assign = AssignToken()) {
    assign->PreSpaces = LineUpPadding(column, LeftWidth);
    linedUp_ = true;
  }
}

// Its last line as written ends where the output stands before ":=": the
// columns from where the first token was written, continuation lines placed
// and the indentation they get included.
void AssignmentStatement::WriteLeftSide(Token& assign) {
  OutputManager& out = output();
  auto& first = *static_cast<Token*>(FirstChild);  // the left side is tokens
  EmitChild(&first);
  const std::int32_t start = out.Column() - static_cast<std::int32_t>(first.TextLength);
  for (Node* n = first.Next; n != &assign; n = n->Next) EmitChild(n);
  if (OperatorStartsLine()) return;
  LeftWidth = static_cast<std::int16_t>(std::clamp<std::int32_t>(out.Column() - start, 0, INT16_MAX));
  measuredAsWritten_ = true;
}

void AssignmentStatement::Manipulate() {
  // An assignment on one line, the common case, has no continuation lines.
  if (MayHoldLineBreak) RebaseContinuationLines(FirstToken());
  const FormatOptions& o = options();
  const bool modify = o.flag(Option::AssignmentModifySpacing);
  if (!modify && !groupFirst_ && !linedUp_) {
    EmitChildren();
    return;
  }
  Token* assign = AssignToken();
  Node* unwritten = FirstChild;
  if (groupFirst_ && assign) {
    if (FirstChild != assign) {
      WriteLeftSide(*assign);
      unwritten = assign;
    }
    LineUpGroup(groupFirst_, groupCount_, groupMaxColumn_, StatementSequence::AssignmentRule());
    groupFirst_ = nullptr;
  }
  const std::int16_t before = modify ? o.value(Option::AssignmentSpacesBefore) : std::int16_t{-1};
  // Blanks before a ":=" that starts a line are its indentation. A lined-up
  // ":=" keeps a blank after the widest left side, or the blanks asked for.
  if (assign && (before >= 0 || linedUp_) && !OperatorStartsLine()) {
    if (before >= 0)
      assign->PreSpaces = linedUp_ ? static_cast<std::int16_t>(before + assign->PreSpaces) : before;
    else
      assign->PreSpaces = static_cast<std::int16_t>(assign->PreSpaces + 1);
  }
  if (modify) {
    std::int16_t after = o.value(Option::AssignmentSpacesAfter);
    if (after >= 0 && RightSideFirst) {
      // A right side that starts a line gets its blanks after the
      // indentation, wherever the statement starts.
      RightSideFirst->PreSpaces = after;
      RightSideFirst->Anchored = false;
    }
  }
  for (Node* n = unwritten; n; n = n->Next) EmitChild(n);
}

// ---- GotoStatement ----

void GotoStatement::Parse(Token* first, int) {
  AppendChild(first);
  for (;;) {
    // The message names another construct; it is the text users know.
    Token* t = NextToken("String Type");
    AppendChild(t);
    if (!IsNewlineOrComment(*t)) return;
  }
}

}  // namespace engine
