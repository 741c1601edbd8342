#pragma once
// Property declarations of class and interface types: the whole definition,
// its shape (parameters in brackets, ":", the type, an index), the bracketed
// parameter list, and the access specifiers. None lays anything out.

#include "engine/constructs/types/formal_parameters.h"

namespace engine {

// "property", the name, the shape, the specifiers, ";", and optionally the
// "default;" of an array property.
class PropertyDefinition final : public TypeConstruct {
 public:
  PropertyDefinition() : TypeConstruct(CON_PROPERTY_DEFINITION) {}
  void Parse(Token* first, int terminationSet) override;
};

class PropertyInterface final : public TypeConstruct {
 public:
  PropertyInterface() : TypeConstruct(CON_PROPERTY_INTERFACE) {}
  void Parse(Token* first, int terminationSet) override;
};

class PropertyParameterList final : public SectionList {
 public:
  PropertyParameterList() : SectionList(CON_PROPERTY_PARAMETER_LIST) {}
  void Parse(Token* first, int terminationSet) override;
};

// read, write, implements and stored, each at most once and each with a
// name; then default with a value, or nodefault.
class PropertySpecifiers final : public TypeConstruct {
 public:
  PropertySpecifiers() : TypeConstruct(CON_PROPERTY_SPECIFIERS) {}
  void Parse(Token* first, int terminationSet) override;
};

}  // namespace engine
