#pragma once
// Class types. ClassType: "class", an optional heritage list, then
// visibility keywords and member lists up to "end"; it sets the indent
// levels of the visibility keywords, the members and "end". ComponentList:
// one member list, fields first, then methods and properties; it lines up
// the colons of its fields. ClassReferenceType: "class of" and a name.

#include "engine/tree/construct.h"

namespace engine {

class ClassType final : public Construct {
 public:
  ClassType() : Construct(CON_CLASS_TYPE) {}
  void Parse(Token* first, int terminationSet) override;
  void Manipulate() override;
};

class ComponentList final : public Construct {
 public:
  ComponentList() : Construct(CON_COMPONENT_LIST) {}
  void Parse(Token* first, int terminationSet) override;
  void Manipulate() override;
};

class ClassReferenceType final : public Construct {
 public:
  ClassReferenceType() : Construct(CON_CLASS_REFERENCE_TYPE) {}
  void Parse(Token* first, int terminationSet) override;
};

}  // namespace engine
