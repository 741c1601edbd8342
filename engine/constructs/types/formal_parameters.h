#pragma once
// The parenthesised parameter list of a routine heading or procedural type,
// and one section of it (also used between the brackets of a property's
// parameter list). Neither lays anything out.

#include "engine/constructs/types/type_parsing.h"

namespace engine {

// A list of sections separated by ";" between an opening and a closing
// token: parentheses here, brackets in a property's parameter list.
class SectionList : public TypeConstruct {
 protected:
  using TypeConstruct::TypeConstruct;
  // Appends open, the sections (built with sectionSet) and the closing
  // token; anything else after a section fails with wrongToken.
  void ParseSections(Token* open, TokenKind close, int sectionSet, const char* wrongToken);
};

class FormalParameterList final : public SectionList {
 public:
  FormalParameterList() : SectionList(CON_FORMAL_PARAMETER_LIST) {}
  void Parse(Token* first, int terminationSet) override;
};

// An optional var, const or out, the names, and optionally ":" with a type
// of one token or "array of" and one token. Built with { ) ; } in a
// parameter list and { ] ; } in a property's; no other set is accepted.
class FormalParameterTypeSection final : public TypeConstruct {
 public:
  FormalParameterTypeSection() : TypeConstruct(CON_FORMAL_PARAMETER_TYPE_SECTION) {}
  void Parse(Token* first, int terminationSet) override;
};

}  // namespace engine
