#pragma once
// TryStatement: try statements, then finally statements or except and an
// exception block, then end; its lists stand one indent step deeper.
// ExceptionBlock: what stands between except and end, either on-handlers
// with an optional else list, or a plain statement list. ExceptionHandler:
// on [name :] type do [statement].

#include "engine/tree/statement_sequence.h"

namespace engine {

class TryStatement final : public StatementSequence {
 public:
  TryStatement() : StatementSequence(CON_TRY_STATEMENT) {}
  void Parse(Token* first, int terminationSet) override;
  void Manipulate() override;
};

class ExceptionBlock final : public StatementSequence {
 public:
  ExceptionBlock() : StatementSequence(CON_EXCEPTION_BLOCK) {}
  // The closing end is given back to the try statement.
  void Parse(Token* first, int terminationSet) override;
  void Manipulate() override;
};

class ExceptionHandler final : public Construct {
 public:
  ExceptionHandler() : Construct(CON_EXCEPTION_HANDLER) {}
  void Parse(Token* first, int terminationSet) override;
};

}  // namespace engine
