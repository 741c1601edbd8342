#pragma once
// The label declaration of a routine and the exports clause of a program or
// library. Neither lays anything out: their tokens keep the source's spacing
// and line breaks.

#include "engine/constructs/declarations/declaration_construct.h"

namespace engine {

// label, the labels with commas between them, ";".
class LabelDeclaration final : public DeclarationConstruct {
 public:
  LabelDeclaration() : DeclarationConstruct(CON_LABEL_DECLARATION) {}
  void Parse(Token* first, int terminationSet) override;
};

// exports, the entries with commas between them, ";".
class ExportsDeclaration final : public DeclarationConstruct {
 public:
  ExportsDeclaration() : DeclarationConstruct(CON_EXPORTS_DECLARATION) {}
  void Parse(Token* first, int terminationSet) override;
};

// The exported routine's name and its index, name and resident clauses; ends
// at a token of the set, which it gives back.
class ExportsEntry final : public DeclarationConstruct {
 public:
  ExportsEntry() : DeclarationConstruct(CON_EXPORTS_ENTRY) {}
  void Parse(Token* first, int terminationSet) override;
};

}  // namespace engine
