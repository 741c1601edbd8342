#pragma once
// The parenthesised parameter list of a routine heading or procedural type,
// and one section of it (also used between the brackets of a property's
// parameter list). Neither lays anything out.

#include "engine/tree/construct.h"

namespace engine {

class FormalParameterList final : public Construct {
 public:
  FormalParameterList() : Construct(CON_FORMAL_PARAMETER_LIST) {}
  void Parse(Token* first, int terminationSet) override;
};

// An optional var, const or out, the names, and optionally ":" with a type
// of one token or "array of" and one token. Built with { ) ; } in a
// parameter list and { ] ; } in a property's; no other set is accepted.
class FormalParameterTypeSection final : public Construct {
 public:
  FormalParameterTypeSection() : Construct(CON_FORMAL_PARAMETER_TYPE_SECTION) {}
  void Parse(Token* first, int terminationSet) override;
};

}  // namespace engine
