#pragma once
// Interface and dispatch interface types with their members. None lays
// anything out: the body keeps the lines and spacing of the source, at the
// level of the line that holds the type's name.

#include "engine/constructs/types/type_parsing.h"

namespace engine {

// "interface", an optional parent in parentheses, an optional
// identification, methods and properties, "end"; or "interface" alone as a
// forward declaration.
class InterfaceType final : public TypeConstruct {
 public:
  InterfaceType() : TypeConstruct(CON_INTERFACE_TYPE) {}
  void Parse(Token* first, int terminationSet) override;
};

// The bracketed identification, token for token up to the first "]".
class InterfaceIdentification final : public TypeConstruct {
 public:
  InterfaceIdentification() : TypeConstruct(CON_INTERFACE_IDENTIFICATION) {}
  void Parse(Token* first, int terminationSet) override;
};

// The two kinds of interface method share the heading up to its ";".
class InterfaceMethod : public TypeConstruct {
 protected:
  using TypeConstruct::TypeConstruct;
  // Appends "procedure" or "function", its heading and the ";" after it.
  void ParseHeading(Token* keyword);
  void ExpectSemicolon();
};

// A method with an optional calling convention and its ";".
class InterfaceMethodDefinition final : public InterfaceMethod {
 public:
  InterfaceMethodDefinition() : InterfaceMethod(CON_INTERFACE_METHOD_DEFINITION) {}
  void Parse(Token* first, int terminationSet) override;
};

// "dispinterface", an optional identification, methods and properties,
// "end"; or "dispinterface" alone as a forward declaration.
class DispatchInterfaceType final : public TypeConstruct {
 public:
  DispatchInterfaceType() : TypeConstruct(CON_DISPATCH_INTERFACE_TYPE) {}
  void Parse(Token* first, int terminationSet) override;
};

// A method with an optional "dispid", its value and ";".
class DispatchInterfaceMethod final : public InterfaceMethod {
 public:
  DispatchInterfaceMethod() : InterfaceMethod(CON_DISPATCH_INTERFACE_METHOD) {}
  void Parse(Token* first, int terminationSet) override;
};

// "property", the name, optional parameters, ":", the type, then readonly
// or writeonly, dispid and default in that order, each optional.
class DispatchInterfaceProperty final : public TypeConstruct {
 public:
  DispatchInterfaceProperty() : TypeConstruct(CON_DISPATCH_INTERFACE_PROPERTY) {}
  void Parse(Token* first, int terminationSet) override;
};

}  // namespace engine
