#pragma once
// IfStatement: if condition then statement [else statement]. Lays out the
// condition's continuation lines, both statement parts (the then part by the
// group "Constructs\If\Indents\If", the else part by "...\Else", for which it
// bears the else-part context id), and the line and indentation of else.

#include "engine/tree/construct.h"

namespace engine {

class IfStatement final : public Construct {
 public:
  IfStatement() : Construct(CON_IF_STATEMENT) {}
  void Parse(Token* first, int terminationSet) override;
  void Manipulate() override;
};

}  // namespace engine
