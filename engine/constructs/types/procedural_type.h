#pragma once
// A procedural type: "procedure" or "function", an optional parameter list,
// a function's result type, then "of object" or one calling convention
// (directly or after a ";"). No layout of its own.

#include "engine/constructs/types/type_parsing.h"

namespace engine {

class ProceduralType final : public TypeConstruct {
 public:
  ProceduralType() : TypeConstruct(CON_PROCEDURAL_TYPE) {}
  // Accepts only the sets a Type can hand on, and their widenings by "of".
  void Parse(Token* first, int terminationSet) override;
};

}  // namespace engine
