#pragma once
// Class types. ClassType: "class", an optional heritage list, then
// visibility keywords and member lists up to "end"; it sets the indent
// levels of the visibility keywords, the members and "end". ComponentList:
// one member list, fields first, then methods and properties; it lines up
// the colons of its fields. ClassReferenceType: "class of" and a name.

#include "engine/constructs/types/type_parsing.h"

namespace engine {

class ClassType final : public TypeConstruct {
 public:
  ClassType() : TypeConstruct(CON_CLASS_TYPE) {}
  void Parse(Token* first, int terminationSet) override;
  void Manipulate() override;
};

class ComponentList final : public TypeConstruct {
 public:
  ComponentList() : TypeConstruct(CON_COMPONENT_LIST) {}
  void Parse(Token* first, int terminationSet) override;
  void Manipulate() override;
};

class ClassReferenceType final : public TypeConstruct {
 public:
  ClassReferenceType() : TypeConstruct(CON_CLASS_REFERENCE_TYPE) {}
  void Parse(Token* first, int terminationSet) override;
};

}  // namespace engine
