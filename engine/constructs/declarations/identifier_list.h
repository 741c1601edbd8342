#pragma once
// IdentifierList: a comma-separated list of names, the shared list of the
// uses clause, variable and field declarations, parameter sections,
// enumerated types and class ancestor lists. UsesClause: uses, the unit
// names and ";".

#include <cstdint>

#include "engine/constructs/declarations/declaration_construct.h"

namespace engine {

class IdentifierList final : public DeclarationConstruct {
 public:
  IdentifierList() : DeclarationConstruct(CON_IDENTIFIER_LIST) {}
  // Any token but "," and those of the set is taken as a name, keywords
  // included; the token of the set that ends the list is given back.
  void Parse(Token* first, int terminationSet) override;
  // Continuation lines keep their source column where it is not left of the
  // current indentation.
  void Manipulate() override;

  // Gives every "," the pre-spaces before and the token after it (whatever
  // it is, a line break too) the pre-spaces after; -1 keeps the source
  // spacing.
  void SetCommaSpacing(std::int16_t before, std::int16_t after);
};

class UsesClause final : public DeclarationConstruct {
 public:
  UsesClause() : DeclarationConstruct(CON_USES_CLAUSE) {}
  void Parse(Token* first, int terminationSet) override;
  void Manipulate() override;

  IdentifierList* List = nullptr;
};

}  // namespace engine
