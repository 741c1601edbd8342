#pragma once
// A variable section: var or threadvar, then for each declaration the names,
// ":", the type and optionally "=" and an initial value or an absolute
// clause, and ";". The section places its keyword, spaces the commas of the
// name lists, lines up the colons and sets the indent levels; each
// declaration spaces its own colon.

#include "engine/constructs/declarations/section_layout.h"

namespace engine {

class IdentifierList;

class VariableDeclaration final : public DeclarationConstruct {
 public:
  VariableDeclaration() : DeclarationConstruct(CON_VARIABLE_DECLARATION) {}
  // Ends at a token of the set that follows a declaration.
  void Parse(Token* first, int terminationSet) override;
  void Manipulate() override;
};

// Its left side is the name list, its operator the ":".
class VariableDeclarationIdListWithType final : public AlignedDeclaration {
 public:
  VariableDeclarationIdListWithType() : AlignedDeclaration(CON_VARIABLE_DECLARATION_ID_LIST_WITH_TYPE) {}
  void Parse(Token* first, int terminationSet) override;
  void Manipulate() override;

  IdentifierList* List() const;
};

// absolute and the variable it overlays, or a segment ":" offset.
class AbsoluteClause final : public DeclarationConstruct {
 public:
  AbsoluteClause() : DeclarationConstruct(CON_ABSOLUTE_CLAUSE) {}
  void Parse(Token* first, int terminationSet) override;
};

}  // namespace engine
