#pragma once
// The parts of a routine declaration other than its body: the headings
// (name, parameters, result type), the prototypes of an interface part, and
// the external directive that stands in place of a body. None of them lays
// anything out: their tokens keep the source's spacing and line breaks.

#include "engine/constructs/declarations/declaration_construct.h"

namespace engine {

// The routine's name, plain or qualified, and its parameter list. The
// routine keyword belongs to the construct that makes the heading.
class ProcedureHeading final : public DeclarationConstruct {
 public:
  ProcedureHeading() : DeclarationConstruct(CON_PROCEDURE_HEADING) {}
  void Parse(Token* first, int terminationSet) override;
};

// The name, the parameter list and ":" with a one-token result type; or "="
// and the method that resolves the name.
class FunctionHeading final : public DeclarationConstruct {
 public:
  FunctionHeading() : DeclarationConstruct(CON_FUNCTION_HEADING) {}
  void Parse(Token* first, int terminationSet) override;
};

// A routine heading of an interface part: an optional class, the routine
// keyword, the heading and every ";" and directive after it, up to the next
// declaration.
template <class Heading>
class RoutinePrototype : public DeclarationConstruct {
 public:
  using DeclarationConstruct::DeclarationConstruct;
  void Parse(Token* first, int terminationSet) override;
};

class ProcedurePrototype final : public RoutinePrototype<ProcedureHeading> {
 public:
  ProcedurePrototype() : RoutinePrototype(CON_PROCEDURE_PROTOTYPE) {}
};

class FunctionPrototype final : public RoutinePrototype<FunctionHeading> {
 public:
  FunctionPrototype() : RoutinePrototype(CON_FUNCTION_PROTOTYPE) {}
};

// external, the library, and one name or index clause.
class ExternalDirective final : public DeclarationConstruct {
 public:
  ExternalDirective() : DeclarationConstruct(CON_EXTERNAL_DIRECTIVE) {}
  void Parse(Token* first, int terminationSet) override;
};

// The calling conventions that may follow a routine heading.
bool IsCallingConvention(TokenKind kind);

}  // namespace engine
