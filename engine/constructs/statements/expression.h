#pragma once
// Expression: a bracket-aware run of tokens that ends at a token of its
// termination set outside brackets. VariableIdentifier: a dotted name
// written without blanks.

#include "engine/tree/construct.h"

namespace engine {

class Expression final : public Construct {
 public:
  Expression() : Construct(CON_EXPRESSION) {}
  // Ended by ";", the expression also takes a copy of it as its last child,
  // so the ";" is written right after the expression whatever the enclosing
  // constructs insert or move behind it.
  void Parse(Token* first, int terminationSet) override;
};

class VariableIdentifier final : public Construct {
 public:
  VariableIdentifier() : Construct(CON_VARIABLE_IDENTIFIER) {}
  void Parse(Token* first, int terminationSet) override;
};

}  // namespace engine
