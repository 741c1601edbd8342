#pragma once
// CaseStatement: case selector of items [else statements] end, laid out by
// "Constructs\Case\Indents". Case: one item, label values and ranges, a
// colon and one statement, whose placement follows
// "Constructs\Case\Constants\Indents".

#include "engine/tree/construct.h"

namespace engine {

class Statement;

class CaseStatement final : public Construct {
 public:
  CaseStatement() : Construct(CON_CASE_STATEMENT) {}
  void Parse(Token* first, int terminationSet) override;
  void Manipulate() override;
};

class Case final : public Construct {
 public:
  Case() : Construct(CON_CASE) {}
  void Parse(Token* first, int terminationSet) override;
  void Manipulate() override;

  Statement* ItemStatement = nullptr;
  Token* Colon = nullptr;
};

}  // namespace engine
