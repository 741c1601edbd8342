#pragma once
// The members of a class body other than properties. FieldDefinition: names,
// ":", a type and ";"; it sets the spacing around its colon and, for its
// member list, around the commas of its names, and it is a member of the
// list's colon line-up. MethodDefinition: a method heading with its
// directives in their fixed order; no layout of its own.

#include <cstdint>

#include "engine/constructs/types/type_parsing.h"

namespace engine {

class IdentifierList;

class FieldDefinition final : public TypeConstruct {
 public:
  FieldDefinition() : TypeConstruct(CON_FIELD_DEFINITION) {}
  void Parse(Token* first, int terminationSet) override;
  // The colon spacing of "VarTypes\ClassSection\Colon", then the default walk.
  void Manipulate() override;

  // Gives the commas of the names before and the token after each the
  // after spacing; -1 keeps the source spacing.
  void SetCommaSpacing(std::int16_t before, std::int16_t after);
  // Lines up the colons of the groups of consecutive fields among the
  // list's children by the "VarTypes\ClassSection" options.
  static void LineUpColons(Construct& list);

  // The line-up keeps the width of the last line of the names in LeftWidth.
  Token* Colon = nullptr;
  IdentifierList* Names = nullptr;
};

class MethodDefinition final : public TypeConstruct {
 public:
  MethodDefinition() : TypeConstruct(CON_METHOD_DEFINITION) {}
  void Parse(Token* first, int terminationSet) override;
};

}  // namespace engine
