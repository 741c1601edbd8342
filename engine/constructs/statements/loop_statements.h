#pragma once
// The loop and with statements. While, for and with end in do and one
// statement part, laid out alike by their own IndentGroup; repeat holds a
// statement list up to until and a condition.

#include "engine/tree/statement_sequence.h"

namespace engine {

// While, for and with: the head between the keyword and do differs, the
// layout is one.
class DoStatement : public Construct {
 public:
  void Manipulate() override;

  Token* DoToken = nullptr;

 protected:
  explicit DoStatement(ConstructId id) : Construct(id) {}
  // Appends the do token that ends the head and reads the statement part.
  void ParseDoAndStatementPart(Token* doToken, int terminationSet);
};

class WhileStatement final : public DoStatement {
 public:
  WhileStatement() : DoStatement(CON_WHILE_STATEMENT) {}
  void Parse(Token* first, int terminationSet) override;
};

class ForStatement final : public DoStatement {
 public:
  ForStatement() : DoStatement(CON_FOR_STATEMENT) {}
  void Parse(Token* first, int terminationSet) override;
};

class WithStatement final : public DoStatement {
 public:
  WithStatement() : DoStatement(CON_WITH_STATEMENT) {}
  void Parse(Token* first, int terminationSet) override;
};

class RepeatStatement final : public StatementSequence {
 public:
  RepeatStatement() : StatementSequence(CON_REPEAT_STATEMENT) {}
  void Parse(Token* first, int terminationSet) override;
  void Manipulate() override;
};

}  // namespace engine
