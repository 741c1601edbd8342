#pragma once
// A type section: type, then name "=" type ";" for each declaration. The
// section sets the indent levels of its keyword and of its declarations;
// the types lay themselves out.

#include "engine/constructs/declarations/declaration_construct.h"

namespace engine {

class TypeDeclaration final : public DeclarationConstruct {
 public:
  TypeDeclaration() : DeclarationConstruct(CON_TYPE_DECLARATION) {}
  // Ends at the token of the set that follows a declaration's ";".
  void Parse(Token* first, int terminationSet) override;
  void Manipulate() override;
};

}  // namespace engine
