#pragma once
// Statement: decides from its first tokens what kind of statement starts
// there (a structured statement, an assignment, a goto, or a plain run of
// tokens such as a call) and carries a label standing in front of it. Also
// the assignment and goto statements.

#include <cstdint>

#include "engine/options/format_options.h"
#include "engine/tree/construct.h"

namespace engine {

// The IndentGroup that lays out a statement part in the given context (the
// then or else part of an if, a case label or case else, a while, for or
// with); null for every other context.
const IndentGroup* StatementPartGroup(std::int16_t contextId);

class Statement final : public Construct {
 public:
  Statement() : Construct(CON_STATEMENT) {}
  void Parse(Token* first, int terminationSet) override;
  // Writes the statement as the part of the construct in context, raised
  // by that construct's SingleLine indentation.
  void Manipulate() override;
  // Writes the statement as a member of a statement list, as it stands.
  void ManipulateInList() { EmitChildren(); }

  // Places this statement, the statement part of context, relative to the
  // keyword that introduces it (then, else, do, a case label's colon). Runs
  // during context's Manipulate, before its children are written.
  void PlaceStatementPart(Construct& context, Token& keyword);
  // Forwards to the compound statement that this statement holds, if any.
  void BreakAfterEnd(Construct& context);

 private:
  void PlaceSingleStatement(Construct& context, Construct& target, Token& keyword);
};

class AssignmentStatement final : public Construct {
 public:
  AssignmentStatement() : Construct(CON_ASSIGNMENT_STATEMENT) {}
  void Parse(Token* first, int terminationSet) override;
  void Manipulate() override;

  // The width of the left side as written: the first token's text and the
  // written widths of the tokens up to ":=", of its last line when it spans
  // lines; stored in LeftWidth for SetOperatorPadding. For the statement that
  // leads its group, the width it measured while writing.
  std::int16_t LeftSideWidth();
  // Pads ":=" so that it stands at column, unless it starts a line.
  void SetOperatorPadding(std::int16_t column);
  // The ":=" starts a line, or the statement: it has no left side on its line.
  bool OperatorStartsLine() const;
  // The left side spans lines and the ":=" stands after the last of them.
  bool LeftSideSpansLines() const;
  // Makes this statement, the first of the group of count members from
  // first on, line the group up once its own left side is written.
  void LeadGroup(Node* first, int count, std::int16_t maxColumn) {
    groupFirst_ = first;
    groupCount_ = count;
    groupMaxColumn_ = maxColumn;
  }

  // The ":=" token: the first among the children, as the left side ends there.
  Token* AssignToken() const { return FindToken(kKindAssign); }
  Token* RightSideFirst = nullptr;

 private:
  // Writes the left side and measures its last line as written.
  void WriteLeftSide(Token& assign);

  Node* groupFirst_ = nullptr;  // set while this statement leads a group
  int groupCount_ = 0;
  std::int16_t groupMaxColumn_ = 0;
  bool measuredAsWritten_ = false;
  bool linedUp_ = false;
};

class GotoStatement final : public Construct {
 public:
  GotoStatement() : Construct(CON_GOTO_STATEMENT) {}
  void Parse(Token* first, int terminationSet) override;
};

}  // namespace engine
