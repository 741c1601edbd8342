#pragma once
// The initialization and finalization parts of a unit: the keyword and the
// statement list after it, one indent step deeper. The token that ends the
// part (finalization or end) is given back to the top-level driver.

#include "engine/tree/statement_sequence.h"

namespace engine {

class UnitPartBlock : public StatementSequence {
 public:
  void Parse(Token* first, int terminationSet) override;
  void Manipulate() override;

 protected:
  // requiredSet: the set the driver passes, which ends the part;
  // statementSet: the set of its statements.
  UnitPartBlock(ConstructId id, int requiredSet, int statementSet)
      : StatementSequence(id), requiredSet_(requiredSet), statementSet_(statementSet) {}

 private:
  int requiredSet_;
  int statementSet_;
};

class InitializationBlock final : public UnitPartBlock {
 public:
  InitializationBlock();
};

class FinalizationBlock final : public UnitPartBlock {
 public:
  FinalizationBlock();
};

}  // namespace engine
