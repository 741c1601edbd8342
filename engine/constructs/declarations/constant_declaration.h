#pragma once
// A constant section: const or resourcestring, then name "=" value ";" for
// each declaration, the name with its type for a typed constant. The section
// places its keyword, lines up the "=" signs and sets the indent levels;
// each declaration spaces its own "=".

#include "engine/constructs/declarations/section_layout.h"

namespace engine {

class ConstantDeclaration final : public DeclarationConstruct {
 public:
  ConstantDeclaration() : DeclarationConstruct(CON_CONSTANT_DECLARATION) {}
  // Ends at a token of the set that follows a declaration.
  void Parse(Token* first, int terminationSet) override;
  void Manipulate() override;
};

// Its left side is the name (with ":" and the type of a typed constant), its
// operator the "=".
class ConstantDeclarationAssignment final : public AlignedDeclaration {
 public:
  ConstantDeclarationAssignment() : AlignedDeclaration(CON_CONSTANT_DECLARATION_ASSIGNMENT) {}
  void Parse(Token* first, int terminationSet) override;
  void Manipulate() override;
};

}  // namespace engine
